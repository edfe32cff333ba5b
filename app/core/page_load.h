#pragma once

#include <optional>
#include <string>

#include "core/browser_home_state.h"

namespace quillfern {

// What the end of a load of the current tab's page changes in the window: the tab shows the
// page at `uri` with its title (a missing title falls back to the host; an empty one stays
// empty), the address field shows `uri`, and a web page (http or https) of a normal tab moves
// to the top of the history, which keeps one entry per address. Then the state is stored.
void recordFinishedLoad(BrowserHomeState& state, const std::string& uri,
                        const std::optional<std::string>& title);

// A failed load ends the loading; the tab keeps the address it was asked to open, so that
// nothing of it is lost while a site is down or the computer is offline, and an untitled tab
// is named after the host.
void recordFailedLoad(BrowserHomeState& state);

// The page on screen, at `uri`, keeps the tab: a navigation away from it waits for the user
// (or did not happen). The tab, its title (as for a finished load) and the address field go
// back to that page and the loading ends; nothing enters the history. Then the state is
// stored.
void recordKeptPage(BrowserHomeState& state, const std::string& uri,
                    const std::optional<std::string>& title);

}  // namespace quillfern
