#pragma once

#include <webkit/webkit.h>

#include <memory>
#include <string>

namespace quillfern {

// What a new web view is created with. The pointers are borrowed for the constructor only.
struct WebViewConfig {
    // The address of the first request, a plain GET.
    std::string initialUrl;
    // A private view keeps nothing: its own ephemeral session and no page cache.
    bool isPrivate = false;
    // The profile's session (its data and cache directories), shared by every normal view.
    WebKitNetworkSession* profileSession = nullptr;
    // The web context whose processes run the view, or null for the engine's default one.
    WebKitWebContext* webContext = nullptr;
    // Ask sites for their desktop layout; otherwise the engine's recommended mode.
    bool desktopSite = false;
    // The compiled content-blocker rules, or null for none.
    WebKitUserContentFilter* contentFilter = nullptr;
    // A view whose web process the new one is to run in, or null for the engine's choice. The
    // engine gives a related view that view's network session and context too, so the relation
    // is dropped unless those are the ones this view would have had: never for a private view.
    WebKitWebView* relatedView = nullptr;
    // A normal view of the profile's session and context that has loaded nothing yet (see
    // ReadyWebView), to be used instead of a new one; null makes a new one.
    WebKitWebView* readyView = nullptr;
    // The context menu's entry that opens a link in a new tab, in the interface language.
    std::string openLinkInNewTabLabel;
    // The back/forward list the view starts with (BackForwardSession's text), or null. With
    // it, the first request opens the list's current entry.
    std::shared_ptr<const std::string> backForwardList;
};

}  // namespace quillfern
