/*
 * Serializes a view's session state through the engine into GBytes and base64-encodes it for
 * storage. On restore it decodes, rebuilds and applies that state, then either goes to the current
 * entry or loads the stored address. A SignalConnection on the view's back/forward list calls
 * capture after each change and passes the fresh text to the callback.
 */
#include "content/back_forward_session.h"

#include <memory>
#include <utility>

#include "async/g_bytes_ptr.h"
#include "async/g_char_ptr.h"

namespace quillfern {
namespace {

// Session states are reference-counted boxed values, not GObjects, so they get their own deleter
// instead of GObjectPtr.
struct SessionStateUnref {
    void operator()(WebKitWebViewSessionState* state) const {
        webkit_web_view_session_state_unref(state);
    }
};
using SessionStatePtr = std::unique_ptr<WebKitWebViewSessionState, SessionStateUnref>;

}  // namespace

BackForwardSession::BackForwardSession(WebKitWebView* view,
                                       std::function<void(std::string)> changed)
    : _view(view),
      _changed(std::move(changed)),
      _connection(webkit_web_view_get_back_forward_list(view), "changed", G_CALLBACK(onChanged),
                  this) {}

std::string BackForwardSession::capture(WebKitWebView* view) {
    SessionStatePtr state(webkit_web_view_get_session_state(view));
    GBytesPtr bytes(webkit_web_view_session_state_serialize(state.get()));
    gsize size = 0;
    const auto* data = static_cast<const guchar*>(g_bytes_get_data(bytes.get(), &size));
    GCharPtr text(g_base64_encode(data, size));
    return text.get();
}

bool BackForwardSession::restore(WebKitWebView* view, const std::string& stored,
                                 const std::string& url) {
    gsize size = 0;
    guchar* decoded = g_base64_decode(stored.c_str(), &size);
    // The GBytes takes over the decoded buffer, so the buffer is freed on every return path.
    GBytesPtr bytes(g_bytes_new_take(decoded, size));
    // The engine checks the form of what it reads and gives none for anything else.
    SessionStatePtr state(webkit_web_view_session_state_new(bytes.get()));
    if (!state) {
        return false;
    }
    webkit_web_view_restore_session_state(view, state.get());
    WebKitBackForwardListItem* current =
        webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
    const char* currentUri =
        current != nullptr ? webkit_back_forward_list_item_get_uri(current) : nullptr;
    // If the restored current entry has the stored address, going to that entry keeps its place in
    // the history. Otherwise the address is newer than the list and is loaded on top of it.
    if (currentUri != nullptr && url == currentUri) {
        webkit_web_view_go_to_back_forward_list_item(view, current);
    } else {
        webkit_web_view_load_uri(view, url.c_str());
    }
    return true;
}

void BackForwardSession::onChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer,
                                   gpointer self) {
    auto* session = static_cast<BackForwardSession*>(self);
    session->_changed(capture(session->_view));
}

}  // namespace quillfern
