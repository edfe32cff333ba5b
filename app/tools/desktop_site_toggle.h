#pragma once

#include "async/task.h"
#include "core/browser_home_state.h"

namespace quillfern {

// Flips the desktop-site flag; the page on screen, if any, is asked for again in the desktop
// layout (flag on) or the mobile one (flag off). Views made later take the flag from the page
// host.
Task<void> toggleDesktopSite(BrowserHomeState& state);

}  // namespace quillfern
