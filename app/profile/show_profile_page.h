#pragma once

#include "async/task.h"
#include "ui/browser_home.h"

namespace quillfern {

// The window's `profile` operation: pushes the account page over the window and completes when
// it is closed. Does nothing before the window has started (it has no sync engine yet).
Task<void> showProfilePage(BrowserHome& home);

}  // namespace quillfern
