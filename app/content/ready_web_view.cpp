#include "content/ready_web_view.h"

#include <utility>

#include "async/spawn.h"
#include "async/timer.h"

namespace quillfern {

ReadyWebView::ReadyWebView(WebKitWebContext* context, WebKitNetworkSession* session)
    : _view(GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
          WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", session, nullptr))))) {
    // A script needs the web process without loading anything; a load (even of a blank page)
    // would stay in the view's history, in front of the first page. The answer is not needed.
    webkit_web_view_evaluate_javascript(_view.get(), "void 0", -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    spawn(releaseWhenUnused(), "keeping a web view ready");
}

GObjectPtr<WebKitWebView> ReadyWebView::take() {
    _cancellable.cancel();
    return std::exchange(_view, {});
}

Task<void> ReadyWebView::releaseWhenUnused() {
    // Throws when cancelled: by `take`, or by this object going first.
    co_await sleepFor(kKeptFor, _cancellable.get());
    _view.reset();
}

}  // namespace quillfern
