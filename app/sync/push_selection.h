#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "model/entry.h"
#include "sync/sync_preferences.h"

namespace quillfern {

// What a cycle pushes from; a kind whose sync is off is left out.
struct PushSources {
    const EntryList* bookmarks = nullptr;
    std::int64_t bookmarksPushedAt = 0;
    // A preference without a change time (the first cycle after a sign-in) is given the stamp.
    PreferenceChangeTimes* preferenceTimes = nullptr;
    std::int64_t preferencesPushedAt = 0;
    std::function<SyncPreferenceValue(std::string_view name)> readPreference;
};

// The change records due in a cycle stamped `stamp`, bookmarks first, in list order. A change
// is due when it is newer than the last successful push and not after the stamp: a time from a
// clock that was set back waits for a cycle whose stamp has caught up with it.
std::vector<nlohmann::ordered_json> duePushRecords(const PushSources& sources, std::int64_t stamp);

}  // namespace quillfern
