#include "core/state_writer.h"

#include <exception>
#include <functional>
#include <utility>

#include "async/spawn.h"
#include "platform/background_call.h"

namespace quillfern {
namespace {

Task<void> waitFor(Completion<std::monostate> stored) {
    co_await stored;
}

void tell(const std::vector<Completion<std::monostate>>& waiting, std::exception_ptr failure) {
    for (const auto& stored : waiting) {
        if (failure) {
            stored.fail(failure);
        } else {
            stored.complete({});
        }
    }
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
    tell(waiting, failure);
}

}  // namespace

StateWriter::StateWriter(PreferenceStore& store) : _store(store) {}

StateWriter::~StateWriter() {
    std::vector<Completion<std::monostate>> waiting;
    std::shared_ptr<const StateSnapshot> newest;
    for (auto* pending : {&_encoding, &_next}) {
        if (*pending) {
            waiting.insert(waiting.end(), (*pending)->waiting.begin(), (*pending)->waiting.end());
            newest = (*pending)->snapshot;
        }
    }
    if (!newest) {
        return;
    }
    // Every key is written, as what the store holds is not known for sure from here on.
    spawn(deliver(_store.setAll(StatePersistence::writes(*newest)), std::move(waiting)),
          "storing the window state");
}

Task<void> StateWriter::write(StateSnapshot snapshot) {
    Completion<std::monostate> stored;
    if (!_next) {
        _next.emplace();
    }
    _next->snapshot = std::make_shared<const StateSnapshot>(std::move(snapshot));
    _next->waiting.push_back(stored);
    if (!_draining) {
        _draining = true;
        spawn(drain(), "storing the window state");
    }
    return waitFor(std::move(stored));
}

std::vector<PreferenceWrite> StateWriter::changed(std::vector<PreferenceWrite> all) const {
    std::erase_if(all, [this](const PreferenceWrite& write) {
        auto stored = _stored.find(write.key);
        return stored != _stored.end() && stored->second == write.value;
    });
    return all;
}

Task<void> StateWriter::drain() {
    LifetimeWatch watch = _lifetime.watch();
    while (_next) {
        _encoding = std::exchange(_next, std::nullopt);
        // Named first: see the co_await rule in async/task.h.
        std::function<std::vector<PreferenceWrite>()> encoding = [snapshot = _encoding->snapshot] {
            return StatePersistence::writes(*snapshot);
        };
        Task<std::vector<PreferenceWrite>> encoded = backgroundCall(std::move(encoding));
        std::vector<PreferenceWrite> all = co_await std::move(encoded);
        if (!watch.alive()) {
            // The destructor has stored the newest snapshot in its place.
            co_return;
        }
        std::vector<PreferenceWrite> writes = changed(std::move(all));
        Pending pending = *std::exchange(_encoding, std::nullopt);
        std::exception_ptr failure;
        if (!writes.empty()) {
            // The store's answer comes before the next write is made, so that what it holds
            // is known when that one is cut down to the keys that changed.
            std::vector<PreferenceWrite> sent = writes;
            try {
                Task<void> storing = _store.setAll(std::move(sent));
                co_await std::move(storing);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (watch.alive()) {
            if (failure) {
                _stored.clear();
            } else {
                for (PreferenceWrite& write : writes) {
                    _stored.insert_or_assign(std::move(write.key), std::move(write.value));
                }
            }
        }
        // A waiter resumed here may close the window.
        tell(pending.waiting, failure);
        if (!watch.alive()) {
            co_return;
        }
    }
    _draining = false;
}

}  // namespace quillfern
