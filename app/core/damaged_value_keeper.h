#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.h"
#include "core/state_persistence.h"
#include "platform/preference_store.h"

namespace quillfern {

// Keeps a copy of each stored value of the window that could not be read whole, before the
// window stores what it could read over it: under "damaged_<key>_at_<ms since 1970>", as it was
// stored, never read back by the browser. The copies stay for the start that found the damage
// and `keptForStarts` starts without damage after it, so that a user who notices something
// missing still has them, and then go.
class DamagedValueKeeper {
  public:
    static constexpr std::string_view copyPrefix = "damaged_";
    // The starts without damage since the last copies were made.
    static constexpr std::string_view cleanStartsKey = "starts_since_damaged";
    static constexpr std::int64_t keptForStarts = 5;

    // The key a copy of `key` made at `nowMs` is kept under.
    static std::string copyKey(std::string_view key, std::int64_t nowMs);

    // Called once per start, with the faults it found (maybe none). Logs one warning per
    // fault. Its writes are started before it returns, so that they reach the store before
    // any later write over the damaged keys; the Task completes once they are on disk.
    static Task<void> settle(PreferenceStore& store, const std::vector<StoredFault>& faults,
                             std::int64_t nowMs);
};

}  // namespace quillfern
