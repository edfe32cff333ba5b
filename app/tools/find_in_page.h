#pragma once

#include "async/task.h"
#include "core/browser_home_state.h"
#include "core/dialogs.h"

namespace quillfern {

// Asks for a text in a dialog that starts empty, then has the current page mark every match.
// Nothing happens for an empty text, a dismissed dialog or a window without a web view.
Task<void> findInPage(BrowserHomeState& state, Dialogs& dialogs);

}  // namespace quillfern
