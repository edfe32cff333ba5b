/*
 * Holds the window's tabs in a vector searched linearly by id, with the current id and the next id
 * kept beside it. add, remove and replace keep the list non-empty and the ids unique, and the new
 * ids that add and remove hand out come from takeNextId.
 */
#include "core/tab_list.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <unordered_set>

namespace quillfern {

TabList::TabList() : _tabs{BrowserTab{.id = 1}} {}

BrowserTab& TabList::current() {
    return *find(_currentTabId);
}

// Searches directly instead of through find, which is not const; the dereference relies on the
// current id always naming a tab in the list.
const BrowserTab& TabList::current() const {
    return *std::find_if(_tabs.begin(), _tabs.end(),
                         [&](const BrowserTab& tab) { return tab.id == _currentTabId; });
}

BrowserTab* TabList::find(std::int64_t id) {
    auto found = std::find_if(_tabs.begin(), _tabs.end(),
                              [&](const BrowserTab& tab) { return tab.id == id; });
    return found == _tabs.end() ? nullptr : &*found;
}

std::int64_t TabList::takeNextId() {
    if (_nextTabId < std::numeric_limits<std::int64_t>::max()) {
        return _nextTabId++;
    }
    // Stored ids reached the top of the range. The largest value itself is never handed out
    // (stored, it would read back as malformed), so the lowest free id is taken instead.
    std::int64_t id = 1;
    // Because the ids are unique, the first free id is at most the list's size plus one, so this
    // scan is short.
    while (find(id) != nullptr) {
        ++id;
    }
    return id;
}

void TabList::add(bool isPrivate) {
    addWithAddress("", isPrivate, true);
}

std::int64_t TabList::addWithAddress(std::string url, bool isPrivate, bool makeCurrent) {
    std::int64_t id = takeNextId();
    std::string title = url;
    _tabs.push_back(BrowserTab{
        .id = id, .url = std::move(url), .title = std::move(title), .isPrivate = isPrivate});
    if (makeCurrent) {
        _currentTabId = id;
    }
    return id;
}

void TabList::select(std::int64_t id) {
    if (find(id) != nullptr) {
        _currentTabId = id;
    }
}

TabList::Removal TabList::remove(std::int64_t id) {
    auto found = std::find_if(_tabs.begin(), _tabs.end(),
                              [&](const BrowserTab& tab) { return tab.id == id; });
    if (found == _tabs.end()) {
        return {};
    }
    // The index is taken before erasing, so that after the erase it names the right-hand
    // neighbour.
    auto position = static_cast<std::size_t>(found - _tabs.begin());
    _tabs.erase(found);
    if (_tabs.empty()) {
        _tabs.push_back(BrowserTab{.id = takeNextId()});
    }
    if (id != _currentTabId) {
        return {.removed = true, .currentChanged = false};
    }
    // Removing the current tab at index 2 of 3 leaves 2 tabs, so index min(2, 1) = 1, the new last
    // tab, becomes current.
    _currentTabId = _tabs[std::min(position, _tabs.size() - 1)].id;
    return {.removed = true, .currentChanged = true};
}

bool TabList::acceptable(const std::vector<BrowserTab>& tabs) {
    std::unordered_set<std::int64_t> ids;
    for (const BrowserTab& tab : tabs) {
        // A failed insert means a repeated id. The largest value is refused because replace sets
        // the next id one above the largest id.
        if (tab.id == std::numeric_limits<std::int64_t>::max() || !ids.insert(tab.id).second) {
            return false;
        }
    }
    return !tabs.empty();
}

void TabList::replace(std::vector<BrowserTab> tabs) {
    if (!acceptable(tabs)) {
        throw std::invalid_argument("a tab list must be non-empty with unique ids");
    }
    _tabs = std::move(tabs);
    _currentTabId = _tabs.front().id;
    _nextTabId = std::max_element(_tabs.begin(), _tabs.end(),
                                  [](const auto& a, const auto& b) { return a.id < b.id; })
                     ->id +
                 1;
}

}  // namespace quillfern
