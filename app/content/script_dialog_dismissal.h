#pragma once

#include <webkit/webkit.h>

namespace quillfern {

// Dismisses `dialog`, the last alert, confirm or prompt of the page in `view`, as the user
// would: through the engine's own dialog over the page while it is shown (which answers the
// page and takes the dialog away), otherwise straight to the page. Does nothing to a dialog
// answered already.
void dismissScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog);

}  // namespace quillfern
