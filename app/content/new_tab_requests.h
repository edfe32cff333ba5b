#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "async/g_object_ptr.h"
#include "async/signal_connection.h"

namespace quillfern {

// Turns what the engine would open in a window of its own into tabs: links clicked with the
// middle button or with Ctrl, links with a target of their own, a page's window.open, and the
// context menu's entry for a link (which says it opens a tab). The engine gets no window for
// any of them; the page's window.open gives it null.
class NewTabRequests {
  public:
    // `open` opens an address in a new tab, in front of the current one or behind it.
    using Open = std::function<void(std::string url, bool inFront)>;

    NewTabRequests(WebKitWebView* view, std::string menuLabel, Open open);
    NewTabRequests(const NewTabRequests&) = delete;
    NewTabRequests& operator=(const NewTabRequests&) = delete;
    ~NewTabRequests();

    // For a navigation the engine asks about: true when it is not to go on in the view (it
    // opened a tab, or nothing), false when the view is to follow it as usual.
    bool takeOver(WebKitNavigationPolicyDecision* decision, WebKitPolicyDecisionType type);

  private:
    static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
    static gboolean onContextMenu(WebKitWebView* view, WebKitContextMenu* menu,
                                  WebKitHitTestResult* hit, gpointer self);
    static void onMenuActivated(GSimpleAction* action, GVariant* parameter, gpointer self);

    // Opens the address of `action` where its buttons, keys and gesture say; false when that
    // is the view itself.
    bool openFrom(WebKitNavigationAction* action, bool newWindow);
    void replaceNewWindowEntry(WebKitContextMenu* menu, const char* linkUri);

    std::string _menuLabel;
    Open _open;
    // The context menu's entry on screen and the link it opens.
    GObjectPtr<GSimpleAction> _menuAction;
    std::unique_ptr<SignalConnection> _menuActivation;
    std::string _menuLink;
    std::vector<std::unique_ptr<SignalConnection>> _connections;
};

}  // namespace quillfern
