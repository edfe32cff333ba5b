#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "async/signal_connection.h"

namespace quillfern {

// Moves the back/forward list of one web view to and from the text the window keeps for its
// tab: the engine's session state of the view, serialized, in base64. While it lives, it
// reports the view's list each time the list changes.
class BackForwardSession {
  public:
    BackForwardSession(WebKitWebView* view, std::function<void(std::string list)> changed);
    BackForwardSession(const BackForwardSession&) = delete;
    BackForwardSession& operator=(const BackForwardSession&) = delete;

    // The view's list as text.
    static std::string capture(WebKitWebView* view);
    // Gives `view`, which has loaded nothing yet, the list `stored` and opens its current
    // entry when that is `url`; otherwise loads `url` after it, as a tab's address is stored
    // as soon as a load starts. False, with nothing done, when the engine cannot read the list
    // (one written by another version of it, say): then the caller loads `url` itself.
    static bool restore(WebKitWebView* view, const std::string& stored, const std::string& url);

  private:
    static void onChanged(WebKitBackForwardList* list, WebKitBackForwardListItem* added,
                          gpointer removed, gpointer self);

    WebKitWebView* _view;
    std::function<void(std::string)> _changed;
    SignalConnection _connection;
};

}  // namespace quillfern
