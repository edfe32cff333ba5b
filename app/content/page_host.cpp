#include "content/page_host.h"

#include <gio/gio.h>
#include <glibmm/main.h>

#include "async/spawn.h"
#include "content/failed_load_page.h"
#include "content/navigation_policy.h"
#include "content/same_web_origin.h"
#include "content/web_kit_controller.h"
#include "core/page_load.h"

namespace quillfern {
namespace {

Task<void> answerPermission(std::shared_ptr<PermissionRequest> request,
                            std::function<Task<bool>(const PermissionRequest&)> ask) {
    // An unanswered request (no prompt, or a prompt that failed) is denied when it is dropped.
    bool allow = ask ? co_await ask(*request) : false;
    request->answer(allow);
}

}  // namespace

PageHost::PageHost(BrowserHomeState& state, WebKitNetworkSession* profileSession,
                   WebKitWebContext* webContext, PageHostHooks hooks)
    : _state(state),
      _hooks(std::move(hooks)),
      _profileSession(GObjectPtr<WebKitNetworkSession>::retain(profileSession)),
      _webContext(GObjectPtr<WebKitWebContext>::retain(webContext)) {
    _stateChanged = _state.changed.connect(sigc::mem_fun(*this, &PageHost::followState));
    followState();
}

PageHost::~PageHost() {
    _stateChanged.disconnect();
    _leftPageRelease.disconnect();
}

std::string PageHost::webViewKey(std::int64_t tabId, bool adBlock) {
    return std::to_string(tabId) + "-" + (adBlock ? "true" : "false");
}

void PageHost::followState() {
    const BrowserTab& tab = _state.tab();
    if (tab.url.empty()) {
        dropView();
        return;
    }
    auto key = webViewKey(tab.id, _state.adBlock);
    if (_view && key == _viewKey && _state.webController) {
        return;
    }
    // The old view goes first, so that two views of one tab never run side by side; only its
    // engine page may stay open, without handlers, until the next view exists.
    dropView();
    _viewKey = key;
    createView(tab);
    releaseLeftPage();
}

void PageHost::dropView() {
    if (!_view) {
        return;
    }
    viewDropped.emit();
    _backForward.reset();
    // A page left with an alert, confirm or prompt open holds its web process until it is
    // answered, and goes on running its script once it is: the next view of its origin must
    // neither wait behind the question nor share the process with a page still unwinding.
    if (!_view->dismissPendingDialog()) {
        keepLeftPage(*_view);
    } else {
        releaseLeftPage();
    }
    _view.reset();
    _viewKey.clear();
}

// A closed page hands its web process to the engine's process cache only after a round trip
// to that process, by which time the next view has had a new process started for it: each tab
// switch would leave one more process running, kept for minutes. So the engine view of the page
// left stays open until the next view has been made, in its process when that view is for the
// same origin (as the engine keeps a navigation within one origin in one process), or until the
// main loop is idle (a new tab shows blank, then gets its address in the same turn).
void PageHost::keepLeftPage(const WebView& view) {
    releaseLeftPage();
    if (!view.shownUri()) {
        return;
    }
    _leftPage = GObjectPtr<WebKitWebView>::retain(view.engine());
    _leftPageUri = *view.shownUri();
    _leftPageRelease = Glib::signal_idle().connect([this] {
        releaseLeftPage();
        return false;
    });
}

void PageHost::releaseLeftPage() {
    _leftPageRelease.disconnect();
    _leftPage.reset();
    _leftPageUri.clear();
}

WebKitWebView* PageHost::processDonorFor(const BrowserTab& tab) const {
    return _leftPage && isSameWebOrigin(_leftPageUri, tab.url) ? _leftPage.get() : nullptr;
}

void PageHost::waitForContentBlockers() {
    _awaitingBlockers = true;
}

void PageHost::contentBlockersSettled() {
    _awaitingBlockers = false;
    if (auto view = std::exchange(_heldView, {}).lock()) {
        startWithBlockers(*view);
    }
}

void PageHost::startWithBlockers(WebView& view) {
    WebKitUserContentFilter* filter = _hooks.contentBlockers ? _hooks.contentBlockers() : nullptr;
    if (filter != nullptr) {
        view.addContentFilter(filter);
    }
    view.start();
}

void PageHost::createView(const BrowserTab& tab) {
    GObjectPtr<WebKitWebView> ready;
    if (!tab.isPrivate && _hooks.readyView) {
        ready = _hooks.readyView();
    }
    WebViewConfig config{
        .initialUrl = tab.url,
        .isPrivate = tab.isPrivate,
        .profileSession = _profileSession.get(),
        .webContext = _webContext.get(),
        .desktopSite = _state.desktopSite,
        .relatedView = processDonorFor(tab),
        .readyView = ready.get(),
        .openLinkInNewTabLabel = _state.t("ui_open_link_in_new_tab"),
        .backForwardList = tab.isPrivate ? nullptr : _state.backForwardForNewView(tab.id),
    };
    auto view = std::make_shared<WebView>(config);
    connect(*view, tab.id);
    if (!tab.isPrivate) {
        _backForward = std::make_unique<BackForwardSession>(
            view->engine(), [this, id = tab.id](std::string list) {
                _state.recordBackForward(id, std::move(list));
            });
    }
    _view = view;
    // The view exists: its controller becomes the window's. No change is announced for it.
    _state.webController = std::make_shared<WebKitController>(view);
    viewCreated.emit(*view, tab);
    if (!_state.adBlock) {
        view->start();
    } else if (_awaitingBlockers) {
        _heldView = view;
    } else {
        startWithBlockers(*view);
    }
}

void PageHost::connect(WebView& view, std::int64_t tabId) {
    // The view belongs to this host, so its handlers never outlive `this`; only the awaiting
    // ones check the host's lifetime again.
    view.loadStarted.connect([this, tabId](auto uri) { onLoadStarted(tabId, uri); });
    view.loadFinished.connect([this, tabId, &view](std::optional<std::string> uri) {
        if (!isCurrent(tabId) || !uri) {
            return;
        }
        spawn(finishLoad(tabId, std::move(*uri), view.pageTitle()), "finishing a page load");
    });
    view.loadFailed.connect(
        [this, tabId, &view](const LoadError& error) { onLoadFailed(tabId, view, error); });
    view.navigationRequested.connect(
        [](const std::string& uri) { return isNavigationAllowed(uri); });
    view.newTabRequested.connect([this, tabId](std::string uri, bool inFront) {
        if (isNavigationAllowed(uri)) {
            _state.openLinkInNewTab(tabId, std::move(uri), inFront);
        }
    });
    view.downloadRequested.connect([this, tabId, &view](std::string uri) {
        keepShownPage(tabId, view);
        if (_hooks.chooseDownloadDestination) {
            _hooks.chooseDownloadDestination(std::move(uri));
        }
    });
    view.leaveQuestionShown.connect([this, tabId, &view] { onLeaveQuestion(tabId, view); });
    view.permissionRequested.connect([this](std::shared_ptr<PermissionRequest> request) {
        spawn(answerPermission(std::move(request), _hooks.askPermission), "answering a permission");
    });
}

// An address that turns out to be a download leaves the page on screen where it was: the tab
// and its address field go back to that page's address.
void PageHost::keepShownPage(std::int64_t tabId, const WebView& view) {
    const auto& shown = view.shownUri();
    if (!isCurrent(tabId) || !shown || *shown == _state.tab().url) {
        return;
    }
    const char* title = webkit_web_view_get_title(view.engine());
    _state.update([&] {
        _state.tab().url = *shown;
        if (title != nullptr && *title != '\0') {
            _state.tab().title = title;
        }
        _state.address.setText(*shown);
    });
    _state.startPersist();
}

bool PageHost::isCurrent(std::int64_t tabId) const {
    return _state.tabList().currentTabId() == tabId;
}

void PageHost::onLoadStarted(std::int64_t tabId, const std::optional<std::string>& uri) {
    if (!isCurrent(tabId) || !uri) {
        return;
    }
    _state.update([&] {
        _state.loading = true;
        _state.tab().url = *uri;
        _state.address.setText(_state.tab().url);
    });
}

Task<void> PageHost::finishLoad(std::int64_t tabId, std::string uri,
                                Task<std::optional<std::string>> titleRequest) {
    auto host = _lifetime.watch();
    // A failed title request ends here: tab, history and loading flag stay as they were.
    auto title = co_await std::move(titleRequest);
    // Tested again after the wait, so that a tab switched to meanwhile does not get the
    // finished tab's address in its address field.
    if (!host.alive() || !isCurrent(tabId)) {
        co_return;
    }
    recordFinishedLoad(_state, uri, title);
}

// Until the user chooses to leave, the tab shows the page that asked, not the address on its
// way: choosing to stay starts nothing more, choosing to leave starts the load as usual.
void PageHost::onLeaveQuestion(std::int64_t tabId, const WebView& view) {
    if (!isCurrent(tabId) || !view.shownUri()) {
        return;
    }
    const char* title = webkit_web_view_get_title(view.engine());
    recordKeptPage(_state, *view.shownUri(),
                   title != nullptr ? std::optional<std::string>(title) : std::nullopt);
}

void PageHost::onLoadFailed(std::int64_t tabId, WebView& view, const LoadError& error) {
    // The line for the debug log is written by the view itself, for every failure.
    if (!isCurrent(tabId)) {
        return;
    }
    // The tab keeps the address it was asked to open, so that a reload tries it again.
    recordFailedLoad(_state);
    if (!showsFailurePage(error)) {
        return;
    }
    FailedLoad failure{
        .error = error,
        .address = _state.tab().url,
        .networkAvailable =
            g_network_monitor_get_network_available(g_network_monitor_get_default()) != FALSE,
    };
    view.showFailurePage(
        failedLoadPage(failure, [this](std::string_view key) { return _state.t(key); }));
}

}  // namespace quillfern
