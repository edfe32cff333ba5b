#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/browser_tab.h"

namespace quillfern {

// One tab's back/forward list in the form the web view engine gives it out (its session
// state), as text. The window never looks inside it.
struct TabBackForward {
    std::int64_t tabId = 0;
    // Never null. Shared with the store of lists: a snapshot holds the lists of every tab.
    std::shared_ptr<const std::string> list;

    bool operator==(const TabBackForward& other) const {
        return tabId == other.tabId && *list == *other.list;
    }
};

// The back/forward lists of the window's normal tabs, by tab id, so that a tab comes back
// after a restart with the pages it had. A tab's list is kept from its web view each time it
// changes; a restored one waits for the tab's first web view, which gets it once, so that
// restoring costs nothing for the tabs not shown. Private tabs have none, closed tabs lose
// theirs, and what is stored stays within a size limit for the tab and one for the profile.
class TabBackForwardLists {
  public:
    // The preference key the lists are stored under, beside "tabs".
    static constexpr std::string_view storedKey = "tab_back_forward";
    // A tab's list longer than this is not kept, so that one tab of very long addresses cannot
    // crowd the others out: 50 entries with addresses as long as a news site's take 18 KiB.
    static constexpr std::size_t tabLimit = 192 * 1024;
    // What the lists of all tabs may take in the store together; the tabs on the left, the
    // first of which is current after a restart, keep theirs first.
    static constexpr std::size_t profileLimit = 4 * 1024 * 1024;

    // The list of `tab`'s web view is now `list`. A private tab keeps none; a list over the
    // tab limit, or an empty one, leaves the tab without.
    void record(const BrowserTab& tab, std::string list);
    // The tab is closed.
    void forget(std::int64_t tabId);
    // Start: the stored lists of the restored `tabs`, each waiting for its tab's first web view.
    // Lists of tabs not among them, or private, are dropped.
    void restore(std::vector<TabBackForward> lists, const std::vector<BrowserTab>& tabs);
    // The restored list for the tab's new web view: once, to its first view only; null after
    // that and for a tab without one.
    std::shared_ptr<const std::string> takeForNewView(std::int64_t tabId);

    // What to store for `tabs` (the window's, in window order): each normal tab's list while
    // the total stays within the profile limit.
    std::vector<TabBackForward> toStore(const std::vector<BrowserTab>& tabs) const;

  private:
    std::unordered_map<std::int64_t, std::shared_ptr<const std::string>> _lists;
    std::unordered_set<std::int64_t> _awaitingView;
};

}  // namespace quillfern
