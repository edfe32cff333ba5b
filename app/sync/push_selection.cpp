/*
 * Collects the records one push sends: bookmark entries and synchronised preferences whose change
 * time lies after that kind's last push and no later than `stamp`. A kind whose source is null
 * sends nothing.
 */
#include "sync/push_selection.h"

#include <string>
#include <variant>

#include "sync/bookmark_record.h"
#include "sync/sync_number.h"

namespace quillfern {

std::vector<nlohmann::ordered_json> duePushRecords(const PushSources& sources, std::int64_t stamp) {
    using Json = nlohmann::ordered_json;
    std::vector<Json> records;
    if (sources.bookmarks != nullptr) {
        for (const Entry& entry : *sources.bookmarks) {
            const std::int64_t updatedAt = syncNumber(entry.find("updated_at"));
            // With last push 100 and stamp 200, times 150 and 200 go while 100 and 250 do not.
            if (updatedAt <= sources.bookmarksPushedAt || updatedAt > stamp) {
                continue;
            }
            if (entry.value("deleted") == "true" || safeBookmarkUrl(entry.value("url"))) {
                records.push_back({{"kind", "bookmark"}, {"value", bookmarkRecord(entry)}});
            }
        }
    }
    if (sources.preferenceTimes != nullptr) {
        for (std::string_view name : syncedPreferenceNames) {
            // A preference without a change time is given `stamp`, and so is sent now when stamp
            // is after the last push.
            auto [changed, _] = sources.preferenceTimes->try_emplace(std::string(name), stamp);
            const std::int64_t changedAt = changed->second;
            if (changedAt <= sources.preferencesPushedAt || changedAt > stamp) {
                continue;
            }
            Json value =
                std::visit([](const auto& v) { return Json(v); }, sources.readPreference(name));
            records.push_back(
                {{"kind", "preference"},
                 {"value", {{"key", name}, {"value", value}, {"updated_at", changedAt}}}});
        }
    }
    return records;
}

}  // namespace quillfern
