#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.h"
#include "core/browser_tab.h"
#include "model/entry.h"
#include "platform/preference_store.h"

namespace quillfern {

class BrowserHomeState;

// What is stored of the window at one moment, copied so that writing it out can take place off
// the main loop while the window goes on changing.
struct StateSnapshot {
    // Without the private tabs, which are never stored.
    std::vector<BrowserTab> tabs;
    // Never null. Shared with the snapshot before while the list is the same, since it is by
    // far the largest and most snapshots (a navigation, a tab) leave it unchanged.
    std::shared_ptr<const EntryList> bookmarks;
    // Only the newest entries that are stored.
    EntryList history;
    EntryList downloads;
    std::string searchEngine;
    bool adBlock = true;
};

// The stored form of the window's tabs, lists and two settings: "tabs", "bookmarks",
// "history" (the newest 300), "downloads" (the newest 100), "search_engine" and "ad_block".
class StatePersistence {
  public:
    // `previous`: the bookmarks of the last snapshot, taken over when the list is unchanged.
    static StateSnapshot snapshot(const BrowserHomeState& state,
                                  const std::shared_ptr<const EntryList>& previous = {});

    // The six writes that store `snapshot`, in one go. A pure function of the snapshot, so it
    // may run off the main loop.
    static std::vector<PreferenceWrite> writes(const StateSnapshot& snapshot);

    // Takes over what the store holds now, in one update of the state. The lists are decoded
    // off the main loop. Stored data that is not as written ends the reading silently where it
    // is met; what was taken over before stays, and the window always keeps at least one tab
    // with a current one.
    static Task<void> restore(BrowserHomeState& state, const PreferenceStore& store);

  private:
    struct StoredTexts;
    struct StoredSettings;
    struct RestoredLists;

    static std::optional<RestoredLists> decode(const StoredTexts& texts);
    static void takeOver(BrowserHomeState& state, RestoredLists lists,
                         const StoredSettings& settings);
};

}  // namespace quillfern
