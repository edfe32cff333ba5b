#pragma once

#include <string>

#include "core/browser_home_state.h"
#include "core/browser_tab.h"

namespace quillfern {

// What the window calls a tab: its title, or the new-tab text while it has none.
std::string tabTitle(const BrowserTab& tab, const BrowserHomeState& state);

// The icon that marks a tab as private (a shield) or normal (a globe).
const char* tabIcon(const BrowserTab& tab);

}  // namespace quillfern
