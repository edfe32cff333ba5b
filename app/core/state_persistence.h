#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "platform/preference_store.h"

namespace quillfern {

class BrowserHomeState;

// The stored form of the window's tabs, lists and two settings: "tabs", "bookmarks",
// "history" (the newest 300), "downloads" (the newest 100), "search_engine" and "ad_block".
class StatePersistence {
  public:
    // The six writes that store the state as it is now.
    static std::vector<PreferenceWrite> writes(const BrowserHomeState& state);

    // Takes over what the store holds, in one update of the state. Stored data that is not as
    // written ends the reading silently where it is met; what was taken over before stays, and
    // the window always keeps at least one tab with a current one.
    static void readInto(BrowserHomeState& state, const PreferenceStore& store);

  private:
    static void takeOverTabs(BrowserHomeState& state, const nlohmann::ordered_json& stored);
};

}  // namespace quillfern
