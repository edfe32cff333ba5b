#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "async/completion.h"
#include "async/lifetime.h"
#include "async/task.h"
#include "core/state_persistence.h"
#include "platform/preference_store.h"

namespace quillfern {

// Writes snapshots of the window state to the preference store, one write at a time, so that an
// older state never lands over a newer one. A snapshot queued while a write runs replaces any
// that still waits, so a burst of changes ends in one write of the newest state. Each write
// stores only the keys whose text differs from what the store holds after the last one. The
// JSON texts are made and compared off the main loop; bookmarks shared with the last stored
// snapshot are not even encoded.
class StateWriter {
  public:
    explicit StateWriter(PreferenceStore& store);
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;
    // Hands the newest snapshot not yet sent to the store at once, so that closing the window
    // right after a change does not lose it.
    ~StateWriter();

    // Queues `snapshot` now. Completes once it, or a newer one that replaced it, is on disk;
    // fails when that write fails.
    Task<void> write(StateSnapshot snapshot);

    // Before the first write: the store holds `keys` as the window has them, the bookmarks as
    // `bookmarks` (when they are among the keys). Those are written only once they change, so
    // a stored value keeps its very bytes until then.
    void takeStored(const std::vector<std::string>& keys,
                    std::shared_ptr<const EntryList> bookmarks);

  private:
    struct Pending {
        std::shared_ptr<const StateSnapshot> snapshot;
        std::vector<Completion<std::monostate>> waiting;
    };

    using StoredValues = std::map<std::string, std::shared_ptr<const PreferenceValue>, std::less<>>;

    Task<void> drain();
    // The writes of a snapshot whose value the store does not hold already. A pure function
    // of its arguments, run off the main loop.
    static std::vector<PreferenceWrite> encode(const StateSnapshot& snapshot, bool withBookmarks,
                                               const StoredValues& stored);

    PreferenceStore& _store;
    // The newest snapshot not yet taken up by `drain`.
    std::optional<Pending> _next;
    // The snapshot being encoded, until its write goes to the store.
    std::optional<Pending> _encoding;
    // What the store holds after the last write that completed, key by key, and the bookmark
    // list it was written from. Cleared when a write fails, so that the next one stores every
    // key again. The values are the store's own, shared rather than copied: a long list is in
    // memory once. They are never changed, only replaced, so the encoding job may read them
    // while the map goes on.
    StoredValues _stored;
    std::shared_ptr<const EntryList> _storedBookmarks;
    bool _draining = false;
    Lifetime _lifetime;
};

}  // namespace quillfern
