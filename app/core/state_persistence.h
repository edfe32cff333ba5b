#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/browser_tab.h"
#include "core/tab_back_forward_lists.h"
#include "model/entry.h"
#include "platform/preference_store.h"

namespace quillfern {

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
    // The back/forward lists of the stored tabs, taken in the same moment as the tabs, so
    // that the two keys always agree.
    std::vector<TabBackForward> backForward;
};

// A stored value of the window that could not be read whole, and what is wrong with it.
struct StoredFault {
    std::string key;
    std::string fault;
};

// The four list values as the store holds them, shared with it rather than copied; null for a
// list not stored, which reads as "[]".
struct StoredLists {
    std::shared_ptr<const PreferenceValue> tabs;
    std::shared_ptr<const PreferenceValue> bookmarks;
    std::shared_ptr<const PreferenceValue> history;
    std::shared_ptr<const PreferenceValue> downloads;
    std::shared_ptr<const PreferenceValue> backForward;
};

// The two settings as far as they are of their type; one of another type is a fault and
// keeps its initial value.
struct StoredSettings {
    std::optional<std::string> searchEngine;
    std::optional<bool> adBlock;
    std::vector<StoredFault> faults;
};

// The lists as far as they could be read: each on its own, a value that is no JSON array
// giving an empty list and a malformed element being left out.
struct RestoredLists {
    std::vector<BrowserTab> tabs;
    EntryList bookmarks;
    // A copy of `bookmarks` made off the main loop, for the snapshots to share: the first
    // persist after a restore then compares the list with it instead of copying it.
    std::shared_ptr<const EntryList> bookmarksCopy;
    // Every restored bookmark has all the members the sync engine would give it, so its first
    // look at the list may pass by the entries of `bookmarksCopy`. Set by the caller.
    bool bookmarksHaveSyncMembers = false;
    EntryList history;
    EntryList downloads;
    std::vector<TabBackForward> backForward;
    // The lists not read whole, in the order above.
    std::vector<StoredFault> faults;
};

// The stored form of the window's tabs, lists and two settings: "tabs", "bookmarks",
// "history" (the newest 300), "downloads" (the newest 100), "search_engine", "ad_block" and
// the tabs' back/forward lists (TabBackForwardLists::storedKey).
// Pure conversions between that form and the window's values, so each may run off the main
// loop.
class StatePersistence {
  public:
    static constexpr std::size_t storedHistoryLimit = 300;
    static constexpr std::size_t storedDownloadLimit = 100;
    // The seven keys in the order they are written.
    static const std::vector<std::string>& keys();

    // The seven writes that store `snapshot`, in one go; without the bookmarks when
    // `withBookmarks` is false.
    static std::vector<PreferenceWrite> writes(const StateSnapshot& snapshot,
                                               bool withBookmarks = true);

    static StoredLists storedLists(const PreferenceStore& store);
    static StoredSettings storedSettings(const PreferenceStore& store);

    // Each list is read on its own: a damaged one costs only what in it is damaged.
    static RestoredLists decode(const StoredLists& lists);
};

}  // namespace quillfern
