#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/browser_tab.h"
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
};

// The four list texts as the store holds them, shared with it rather than copied; a list not
// stored reads as "[]".
struct StoredTexts {
    std::shared_ptr<const std::string> tabs;
    std::shared_ptr<const std::string> bookmarks;
    std::shared_ptr<const std::string> history;
    std::shared_ptr<const std::string> downloads;
};

// The two settings as stored; reading stops at the first one of another type, which with all
// after it keeps its initial value.
struct StoredSettings {
    std::optional<std::string> searchEngine;
    std::optional<bool> adBlock;
};

// The lists as far as they are taken over: a malformed element ends its list, and every later
// list and the settings are left as they are.
struct RestoredLists {
    std::vector<BrowserTab> tabs;
    EntryList bookmarks;
    // A copy of `bookmarks` made off the main loop, for the snapshots to share: the first
    // persist after a restore then compares the list with it instead of copying it. Null when
    // the bookmarks were not reached.
    std::shared_ptr<const EntryList> bookmarksCopy;
    // Every restored bookmark has all the members the sync engine would give it, so its first
    // look at the list may pass by the entries of `bookmarksCopy`. Set by the caller.
    bool bookmarksHaveSyncMembers = false;
    EntryList history;
    EntryList downloads;
    // Every list was read to its end, so the settings are taken over too.
    bool complete = false;
};

// The stored form of the window's tabs, lists and two settings: "tabs", "bookmarks",
// "history" (the newest 300), "downloads" (the newest 100), "search_engine" and "ad_block".
// Pure conversions between that form and the window's values, so each may run off the main
// loop.
class StatePersistence {
  public:
    static constexpr std::size_t storedHistoryLimit = 300;
    static constexpr std::size_t storedDownloadLimit = 100;

    // The six writes that store `snapshot`, in one go; without the bookmarks when
    // `withBookmarks` is false.
    static std::vector<PreferenceWrite> writes(const StateSnapshot& snapshot,
                                               bool withBookmarks = true);

    // What the store holds of the lists; throws PreferenceTypeError when a key holds no text.
    static StoredTexts storedTexts(const PreferenceStore& store);
    static StoredSettings storedSettings(const PreferenceStore& store);

    // All four texts are decoded before anything is taken over, so a text that is no JSON
    // array restores nothing at all.
    static std::optional<RestoredLists> decode(const StoredTexts& texts);
};

}  // namespace quillfern
