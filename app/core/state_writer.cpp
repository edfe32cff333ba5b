#include "core/state_writer.h"

#include <exception>
#include <utility>

#include "async/spawn.h"

namespace quillfern {
namespace {

Task<void> waitFor(Completion<std::monostate> stored) {
    co_await stored;
}

// Passes the store's answer on to everyone waiting for it. Touches nothing of the writer, which
// may be gone by then.
Task<void> deliver(Task<void> write, std::vector<Completion<std::monostate>> waiting) {
    std::exception_ptr failure;
    try {
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    for (const auto& stored : waiting) {
        if (failure) {
            stored.fail(failure);
        } else {
            stored.complete({});
        }
    }
}

}  // namespace

StateWriter::StateWriter(PreferenceStore& store) : _store(store) {}

StateWriter::~StateWriter() {
    std::vector<Completion<std::monostate>> waiting;
    const StateSnapshot* newest = nullptr;
    if (_encoding != nullptr) {
        waiting.push_back(_encoding->stored);
        newest = &_encoding->snapshot;
    }
    for (const Pending& pending : _queue) {
        waiting.push_back(pending.stored);
        newest = &pending.snapshot;
    }
    if (newest == nullptr) {
        return;
    }
    // Every key is rewritten by each snapshot, so the newest alone stores the final state.
    spawn(deliver(_store.setAll(StatePersistence::writes(*newest)), std::move(waiting)),
          "storing the window state");
}

Task<void> StateWriter::write(StateSnapshot snapshot) {
    Completion<std::monostate> stored;
    _queue.push_back(Pending{std::move(snapshot), stored});
    if (!_draining) {
        _draining = true;
        spawn(drain(), "storing the window state");
    }
    return waitFor(std::move(stored));
}

Task<void> StateWriter::drain() {
    LifetimeWatch watch = _lifetime.watch();
    while (!_queue.empty()) {
        Pending pending = std::move(_queue.front());
        _queue.pop_front();
        _encoding = &pending;
        // Named rather than temporaries inside co_await: GCC 12 destroys those twice.
        Task<std::vector<PreferenceWrite>> encoding = StatePersistence::encode(pending.snapshot);
        std::vector<PreferenceWrite> writes = co_await std::move(encoding);
        if (!watch.alive()) {
            // The destructor has stored the newest snapshot in its place.
            co_return;
        }
        _encoding = nullptr;
        // The store queues the write as it is called, so the order of writes is kept.
        std::vector<Completion<std::monostate>> waiting{pending.stored};
        spawn(deliver(_store.setAll(std::move(writes)), std::move(waiting)),
              "storing the window state");
        // A waiter resumed just now may have closed the window.
        if (!watch.alive()) {
            co_return;
        }
    }
    _draining = false;
}

}  // namespace quillfern
