#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/browser_tab.h"

namespace quillfern {

// The window's tabs in display order and which one is current. Keeps the invariants that the
// rest of the window relies on: never empty, ids unique, exactly one current tab, and the next
// id above every id in the list (once ids reach the top of the 64-bit range, the lowest free id
// is used instead).
class TabList {
  public:
    // One blank tab with id 1, current; the next id is 2.
    TabList();

    const std::vector<BrowserTab>& tabs() const { return _tabs; }
    std::int64_t currentTabId() const { return _currentTabId; }
    std::int64_t nextTabId() const { return _nextTabId; }

    // The current tab. Callers may change its url and title, never its id.
    BrowserTab& current();
    const BrowserTab& current() const;
    // The tab with that id, or null.
    BrowserTab* find(std::int64_t id);

    // Appends a blank tab with the next id and makes it current.
    void add(bool isPrivate);
    // Appends a tab with the next id that is to open `url` (its title until the page has
    // one), current or not; gives its id.
    std::int64_t addWithAddress(std::string url, bool isPrivate, bool makeCurrent);
    // Makes the tab with that id current; an id no tab has changes nothing.
    void select(std::int64_t id);

    struct Removal {
        bool removed = false;
        bool currentChanged = false;
    };
    // Removes the tab with that id. A removed current tab passes to its right-hand neighbour,
    // or to the new last tab; removing the last tab leaves one new blank tab.
    Removal remove(std::int64_t id);

    // Replaces all tabs: not empty, ids unique and each below the largest 64-bit value, so that
    // the next id still fits (else std::invalid_argument). The first becomes current and the
    // next id follows the largest one.
    void replace(std::vector<BrowserTab> tabs);

  private:
    static bool acceptable(const std::vector<BrowserTab>& tabs);
    std::int64_t takeNextId();

    std::vector<BrowserTab> _tabs;
    std::int64_t _currentTabId = 1;
    std::int64_t _nextTabId = 2;
};

}  // namespace quillfern
