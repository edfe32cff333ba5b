#pragma once

#include <webkit/webkit.h>

#include "async/g_object_ptr.h"

namespace quillfern {

// One normal web view of the profile, made before anything asks for it: it has the engine
// start its web process at once (sandbox, libraries, the connection to the network process),
// so that the process starts while the window is being built rather than when the first page
// is asked for. A view keeps the process it has for its first load as long as that process
// has shown nothing, so the first normal view made from this one sends its request to a
// process that is already up, with nothing in its history before the page.
class ReadyWebView {
  public:
    // `context` and `session`: those of every normal view of the profile.
    ReadyWebView(WebKitWebContext* context, WebKitNetworkSession* session);
    ReadyWebView(const ReadyWebView&) = delete;
    ReadyWebView& operator=(const ReadyWebView&) = delete;

    // The view, the first time; null afterwards.
    GObjectPtr<WebKitWebView> take();

  private:
    GObjectPtr<WebKitWebView> _view;
};

}  // namespace quillfern
