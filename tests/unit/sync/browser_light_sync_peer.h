#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sync/bookmark_index.h"
#include "sync/browser_light_sync.h"

namespace quillfern {

// Reaches the engine's merge and record rules directly, so that tests and benchmarks can check
// them case by case without a service in between.
class BrowserLightSyncPeer {
  public:
    using Json = nlohmann::ordered_json;

    static std::int64_t number(const std::string* text) { return BrowserLightSync::_number(text); }
    static void applyBookmark(BrowserLightSync& sync, const Json& value) {
        BookmarkIndex index(sync._bookmarks);
        sync._applyBookmark(value, index);
    }
    static void applyPreference(BrowserLightSync& sync, const Json& value) {
        sync._applyPreference(value);
    }
    static void mergePage(BrowserLightSync& sync, const Json& page) { sync._mergePage(page); }
    static std::vector<Json> duePushRecords(BrowserLightSync& sync, std::int64_t stamp) {
        return sync._duePushRecords(stamp);
    }
};

}  // namespace quillfern
