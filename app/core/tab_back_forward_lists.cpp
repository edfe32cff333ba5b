/*
 * Keeps each normal tab's back/forward list as a shared, immutable string by tab id, plus the set
 * of restored ids whose list no web view has taken yet. restore fills both, takeForNewView hands a
 * restored list out once, record replaces a list and ends its wait, and toStore picks what is
 * written back.
 */
#include "core/tab_back_forward_lists.h"

#include <algorithm>
#include <utility>

namespace quillfern {

void TabBackForwardLists::record(const BrowserTab& tab, std::string list) {
    // A list the view gives out after a restored one replaces it; the restored one has served.
    _awaitingView.erase(tab.id);
    // A rejected list also drops the one held before, so the tab never keeps an older list than
    // its view's current one.
    if (tab.isPrivate || list.empty() || list.size() > tabLimit) {
        _lists.erase(tab.id);
        return;
    }
    _lists.insert_or_assign(tab.id, std::make_shared<const std::string>(std::move(list)));
}

void TabBackForwardLists::forget(std::int64_t tabId) {
    _lists.erase(tabId);
    _awaitingView.erase(tabId);
}

void TabBackForwardLists::restore(std::vector<TabBackForward> lists,
                                  const std::vector<BrowserTab>& tabs) {
    _lists.clear();
    _awaitingView.clear();
    for (TabBackForward& stored : lists) {
        auto tab = std::find_if(tabs.begin(), tabs.end(),
                                [&](const BrowserTab& t) { return t.id == stored.tabId; });
        // Stored lists come from the profile, so the tab limit is checked again here;
        // dereferencing stored.list relies on TabBackForward's list never being null.
        if (tab == tabs.end() || tab->isPrivate || stored.list->size() > tabLimit) {
            continue;
        }
        _awaitingView.insert(stored.tabId);
        _lists.insert_or_assign(stored.tabId, std::move(stored.list));
    }
}

std::shared_ptr<const std::string> TabBackForwardLists::takeForNewView(std::int64_t tabId) {
    if (_awaitingView.erase(tabId) == 0) {
        return nullptr;
    }
    auto found = _lists.find(tabId);
    return found != _lists.end() ? found->second : nullptr;
}

std::vector<TabBackForward> TabBackForwardLists::toStore(
    const std::vector<BrowserTab>& tabs) const {
    std::vector<TabBackForward> stored;
    std::size_t total = 0;
    for (const BrowserTab& tab : tabs) {
        auto found = _lists.find(tab.id);
        if (tab.isPrivate || found == _lists.end()) {
            continue;
        }
        total += found->second->size();
        // The walk stops at the first list that would overflow rather than skipping it, so later
        // tabs never take room ahead of earlier ones: with 3 MiB counted, a 1.5 MiB list ends it.
        if (total > profileLimit) {
            break;
        }
        stored.push_back({.tabId = tab.id, .list = found->second});
    }
    return stored;
}

}  // namespace quillfern
