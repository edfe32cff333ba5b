#pragma once

#include <webkit/webkit.h>

#include <chrono>

#include "async/cancellable.h"
#include "async/g_object_ptr.h"
#include "async/task.h"

namespace quillfern {

// One normal web view of the profile, made before anything asks for it: it has the engine
// start its web process at once (sandbox, libraries, the connection to the network process),
// so that the process starts while the window is being built rather than when the first page
// is asked for. A view keeps the process it has for its first load as long as that process
// has shown nothing, so the first normal view made from this one sends its request to a
// process that is already up, with nothing in its history before the page.
class ReadyWebView {
  public:
    // How long an untaken view is kept: a start on the start page would otherwise keep an
    // idle web process (15 to 65 MiB here) for as long as no page is opened. Long enough for a
    // start on a busy machine, where the first page was asked for 1 to 7 s after the launch.
    static constexpr std::chrono::seconds kKeptFor{20};

    // `context` and `session`: those of every normal view of the profile.
    ReadyWebView(WebKitWebContext* context, WebKitNetworkSession* session);
    ReadyWebView(const ReadyWebView&) = delete;
    ReadyWebView& operator=(const ReadyWebView&) = delete;

    // The view, the first time and within `kKeptFor`; null otherwise.
    GObjectPtr<WebKitWebView> take();

  private:
    Task<void> releaseWhenUnused();

    GObjectPtr<WebKitWebView> _view;
    Cancellable _cancellable;
};

}  // namespace quillfern
