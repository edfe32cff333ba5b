#include "core/state_writer.h"

#include <exception>
#include <functional>
#include <utility>
#include <vector>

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

// A profile whose tabs never had a back/forward list to keep is left without the key, as a
// profile of an older version is.
bool addsNothing(const PreferenceWrite& write) {
    return write.key == TabBackForwardLists::storedKey &&
           write.value == PreferenceValue(std::string("[]"));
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
    std::vector<PreferenceWrite> writes = StatePersistence::writes(*newest);
    std::erase_if(writes, [&](const PreferenceWrite& write) {
        return addsNothing(write) && !_store.getSharedValue(write.key);
    });
    spawn(deliver(_store.setAll(std::move(writes)), std::move(waiting)),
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

void StateWriter::takeStored(const std::vector<std::string>& keys,
                             std::shared_ptr<const EntryList> bookmarks) {
    for (const std::string& key : keys) {
        if (auto value = _store.getSharedValue(key)) {
            _stored.insert_or_assign(key, std::move(value));
        }
        if (key == "bookmarks") {
            _storedBookmarks = bookmarks;
        }
    }
}

std::vector<PreferenceWrite> StateWriter::encode(const StateSnapshot& snapshot, bool withBookmarks,
                                                 const StoredValues& stored) {
    std::vector<PreferenceWrite> changed;
    for (PreferenceWrite& write : StatePersistence::writes(snapshot, withBookmarks)) {
        auto before = stored.find(write.key);
        const bool unchanged =
            before == stored.end() ? addsNothing(write) : *before->second == write.value;
        if (!unchanged) {
            changed.push_back(std::move(write));
        }
    }
    return changed;
}

Task<void> StateWriter::drain() {
    LifetimeWatch watch = _lifetime.watch();
    while (_next) {
        _encoding = std::exchange(_next, std::nullopt);
        std::shared_ptr<const StateSnapshot> snapshot = _encoding->snapshot;
        const bool withBookmarks = snapshot->bookmarks != _storedBookmarks;
        // Named first: see the co_await rule in async/task.h. The map is copied (a pointer a key),
        // the values it points to are shared.
        std::function<std::vector<PreferenceWrite>()> encoding = [snapshot, withBookmarks,
                                                                  stored = _stored] {
            return encode(*snapshot, withBookmarks, stored);
        };
        Task<std::vector<PreferenceWrite>> encodingDone = backgroundCall(std::move(encoding));
        std::vector<PreferenceWrite> writes = co_await std::move(encodingDone);
        if (!watch.alive()) {
            // The destructor has stored the newest snapshot in its place.
            co_return;
        }
        Pending pending = *std::exchange(_encoding, std::nullopt);
        std::vector<std::string> keys;
        for (const PreferenceWrite& write : writes) {
            keys.push_back(write.key);
        }
        std::exception_ptr failure;
        if (!writes.empty()) {
            // The store's answer comes before the next write is made, so that what it holds
            // is known when that one is cut down to the keys that changed.
            try {
                Task<void> storing = _store.setAll(std::move(writes));
                co_await std::move(storing);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (watch.alive()) {
            if (failure) {
                _stored.clear();
                _storedBookmarks = nullptr;
            } else {
                // Taken from the store rather than kept from the write: the store holds the
                // value already, and a copy of it would double a long list in memory.
                for (const std::string& key : keys) {
                    if (auto value = _store.getSharedValue(key)) {
                        _stored.insert_or_assign(key, std::move(value));
                    } else {
                        _stored.erase(key);
                    }
                }
                _storedBookmarks = snapshot->bookmarks;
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
