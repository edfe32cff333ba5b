#include "content/new_tab_requests.h"

#include "core/link_target.h"

namespace quillfern {
namespace {

LinkActivation activationOf(WebKitNavigationAction* action, bool newWindow) {
    auto modifiers = webkit_navigation_action_get_modifiers(action);
    return {
        .newWindow = newWindow,
        .linkClicked = webkit_navigation_action_get_navigation_type(action) ==
                       WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
        .userGesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
        .mouseButton = webkit_navigation_action_get_mouse_button(action),
        .control = (modifiers & GDK_CONTROL_MASK) != 0,
        .shift = (modifiers & GDK_SHIFT_MASK) != 0,
    };
}

}  // namespace

NewTabRequests::NewTabRequests(WebKitWebView* view, std::string menuLabel, Open open)
    : _menuLabel(std::move(menuLabel)), _open(std::move(open)) {
    _connections.push_back(
        std::make_unique<SignalConnection>(view, "create", G_CALLBACK(onCreate), this));
    _connections.push_back(
        std::make_unique<SignalConnection>(view, "context-menu", G_CALLBACK(onContextMenu), this));
}

NewTabRequests::~NewTabRequests() = default;

bool NewTabRequests::takeOver(WebKitNavigationPolicyDecision* decision,
                              WebKitPolicyDecisionType type) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    // A link with a target of its own asks here first; once allowed, the engine would ask
    // `create` for a window.
    return openFrom(action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
}

bool NewTabRequests::openFrom(WebKitNavigationAction* action, bool newWindow) {
    LinkTarget target = linkTarget(activationOf(action, newWindow));
    if (target == LinkTarget::ThisTab) {
        return false;
    }
    if (target != LinkTarget::Nowhere) {
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri != nullptr && *uri != '\0') {
            _open(uri, target == LinkTarget::NewTabInFront);
        }
    }
    return true;
}

// A script's window.open comes here without a policy decision before it.
GtkWidget* NewTabRequests::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    static_cast<NewTabRequests*>(self)->openFrom(action, true);
    return nullptr;
}

gboolean NewTabRequests::onContextMenu(WebKitWebView*, WebKitContextMenu* menu,
                                       WebKitHitTestResult* hit, gpointer self) {
    if (webkit_hit_test_result_context_is_link(hit)) {
        static_cast<NewTabRequests*>(self)->replaceNewWindowEntry(
            menu, webkit_hit_test_result_get_link_uri(hit));
    }
    return FALSE;  // the menu is shown
}

// The engine's own entry would ask `create` for a window, which the browser does not make.
void NewTabRequests::replaceNewWindowEntry(WebKitContextMenu* menu, const char* linkUri) {
    if (linkUri == nullptr) {
        return;
    }
    GList* items = webkit_context_menu_get_items(menu);
    for (GList* item = items; item != nullptr; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        if (webkit_context_menu_item_get_stock_action(entry) !=
            WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW) {
            continue;
        }
        // One action per menu, for that menu's link; the next menu replaces it.
        _menuLink = linkUri;
        _menuAction =
            GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("open-link-in-new-tab", nullptr));
        _menuActivation = std::make_unique<SignalConnection>(_menuAction.get(), "activate",
                                                             G_CALLBACK(onMenuActivated), this);
        int position = g_list_position(items, item);
        webkit_context_menu_remove(menu, entry);
        webkit_context_menu_insert(menu,
                                   webkit_context_menu_item_new_from_gaction(
                                       G_ACTION(_menuAction.get()), _menuLabel.c_str(), nullptr),
                                   position);
        return;
    }
}

// Like a middle click on the link: the tab opens behind the page.
void NewTabRequests::onMenuActivated(GSimpleAction*, GVariant*, gpointer self) {
    auto* requests = static_cast<NewTabRequests*>(self);
    requests->_open(requests->_menuLink, false);
}

}  // namespace quillfern
