#pragma once

#include <deque>
#include <variant>
#include <vector>

#include "async/completion.h"
#include "async/lifetime.h"
#include "async/task.h"
#include "core/state_persistence.h"
#include "platform/preference_store.h"

namespace quillfern {

// Writes snapshots of the window state to the preference store, one after another in the order
// they were taken, so that an older state never lands over a newer one. Each is turned into its
// JSON texts a slice at a time on the main loop before it goes to the store.
class StateWriter {
  public:
    explicit StateWriter(PreferenceStore& store);
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;
    // Hands the newest snapshot not yet written to the store at once, so that closing the
    // window right after a change does not lose it.
    ~StateWriter();

    // Queues `snapshot` now. Completes once it is on disk; fails when the store's write fails.
    Task<void> write(StateSnapshot snapshot);

  private:
    struct Pending {
        StateSnapshot snapshot;
        Completion<std::monostate> stored;
    };

    Task<void> drain();

    PreferenceStore& _store;
    std::deque<Pending> _queue;
    // The snapshot being encoded; it lives in the frame of `drain`.
    Pending* _encoding = nullptr;
    bool _draining = false;
    Lifetime _lifetime;
};

}  // namespace quillfern
