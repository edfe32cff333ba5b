#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "model/entry.h"
#include "sync/bookmark_index.h"
#include "sync/sync_preferences.h"

namespace quillfern {

// Merges one pulled bookmark record into the list, keeping `index` up to date. The entry with
// the record's id, or else the first live one with its address, is replaced when the record is
// newer; when the local entry is as new or newer it stays and only takes the record's id. A
// record that fails a check changes nothing; a deletion of an unknown bookmark leaves no trace.
void mergePulledBookmark(const nlohmann::ordered_json& value, EntryList& bookmarks,
                         BookmarkIndex& index);

struct PulledPreference {
    std::string name;
    SyncPreferenceValue value;
};

// A pulled preference newer than the local change (no local time counts as 0): its time becomes
// the local change time and the value is given back to be made current. Ties keep the local
// value; malformed records change nothing.
std::optional<PulledPreference> mergePulledPreference(const nlohmann::ordered_json& value,
                                                      PreferenceChangeTimes& changedAt);

// What a pulled page is merged into; a kind whose sync is off is left out.
struct PulledPageTargets {
    EntryList* bookmarks = nullptr;
    PreferenceChangeTimes* preferenceTimes = nullptr;
    std::function<void(std::string_view name, const SyncPreferenceValue& value)> applyPreference;
};

// Merges the well-formed records of a pulled page, in order. A page whose "changes" is present
// but not an array fails (AccountTypeError) before anything is merged.
void mergePulledPage(const nlohmann::ordered_json& page, const PulledPageTargets& targets);

}  // namespace quillfern
