#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "async/g_object_ptr.h"
#include "async/lifetime.h"
#include "async/task.h"
#include "content/back_forward_session.h"
#include "content/permission_request.h"
#include "content/web_view.h"
#include "core/browser_home_state.h"

namespace quillfern {

// What the page host hands on to the rest of the window; each may be left empty.
struct PageHostHooks {
    // The compiled content-blocker rules put into views while ad blocking is on; none (null)
    // until they are ready. Empty: views get no rules.
    std::function<WebKitUserContentFilter*()> contentBlockers;
    // Hands a download's address on; not waited for. Empty: downloads are dropped.
    std::function<void(std::string url)> chooseDownloadDestination;
    // Asks the user about a page's request; true grants all of it. Empty: every request is
    // denied.
    std::function<Task<bool>(const PermissionRequest& request)> askPermission;
    // A normal view of the profile's session and context whose web process is already
    // starting (ReadyWebView), for the next normal tab's view; null when there is none. Empty:
    // every view is made new.
    std::function<GObjectPtr<WebKitWebView>()> readyView;
};

// Keeps the page of the current tab: follows every change of the window state, so that the
// current tab has a web view while it shows an address and none while it is blank, and turns
// the view's events into changes of the state. Only the current tab has a web view. Make it
// before anything that draws the view's widget on a change, so that it has followed the
// change by the time they ask for `currentView`.
class PageHost {
  public:
    // `profileSession`: the profile's network session, shared by every normal web view;
    // `webContext`: the context of every view's web processes (null: the engine's default).
    PageHost(BrowserHomeState& state, WebKitNetworkSession* profileSession,
             WebKitWebContext* webContext = nullptr, PageHostHooks hooks = {});
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;
    ~PageHost();

    // From now until `contentBlockersSettled`, a view made while ad blocking is on sends no
    // request, so that no page loads unfiltered while the rules are being prepared.
    void waitForContentBlockers();
    // The rules are ready, or cannot be had (then views go on without them).
    void contentBlockersSettled();

    // The identity of a web view: the tab's id, "-", then the ad-block setting ("3-true").
    static std::string webViewKey(std::int64_t tabId, bool adBlock);

    // The current tab's web view, or null while it shows the start page. A new view, loading
    // the tab's address from the start, replaces it whenever the key (`webViewKey`) changes,
    // and when the window has dropped the current view's controller (the tab's page is
    // another one now).
    WebView* currentView() const { return _view.get(); }
    // A new web view for `tab`, connected and about to send its first request.
    sigc::signal<void(WebView&, const BrowserTab&)> viewCreated;
    // The current view is being dropped: whatever shows its widget lets go of it now. The
    // engine closes a page only with the last reference to its widget; the page host keeps
    // that page open itself only until the next view has been made (see `keepLeftPage`).
    sigc::signal<void()> viewDropped;

  private:
    void followState();
    void dropView();
    void keepLeftPage(const WebView& view);
    void releaseLeftPage();
    // The engine view of the page left, when the new view for `tab` is to run in its web
    // process; otherwise null, and the engine chooses the process.
    WebKitWebView* processDonorFor(const BrowserTab& tab) const;
    void createView(const BrowserTab& tab);
    void connect(WebView& view, std::int64_t tabId);
    bool isCurrent(std::int64_t tabId) const;
    void keepShownPage(std::int64_t tabId, const WebView& view);

    void onLoadStarted(std::int64_t tabId, const std::optional<std::string>& uri);
    Task<void> finishLoad(std::int64_t tabId, std::string uri,
                          Task<std::optional<std::string>> titleRequest);
    void onLoadFailed(std::int64_t tabId, WebView& view, const LoadError& error);
    void onLeaveQuestion(std::int64_t tabId, const WebView& view);
    void startWithBlockers(WebView& view);

    BrowserHomeState& _state;
    PageHostHooks _hooks;
    GObjectPtr<WebKitNetworkSession> _profileSession;
    GObjectPtr<WebKitWebContext> _webContext;
    std::shared_ptr<WebView> _view;
    // Keeps the current normal tab's back/forward list in the window state as it changes.
    std::unique_ptr<BackForwardSession> _backForward;
    std::string _viewKey;
    // The engine view of the view dropped last and the address of the page it shows, kept
    // open until the next view exists or the main loop is idle (see `keepLeftPage`).
    GObjectPtr<WebKitWebView> _leftPage;
    std::string _leftPageUri;
    sigc::connection _leftPageRelease;
    bool _awaitingBlockers = false;
    // The view made while the rules were awaited; it starts once they are settled.
    std::weak_ptr<WebView> _heldView;
    sigc::connection _stateChanged;
    Lifetime _lifetime;
};

}  // namespace quillfern
