#include "content/web_view.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "async/cancelled.h"
#include "async/g_char_ptr.h"
#include "async/g_error_ptr.h"
#include "async/gio_call.h"
#include "content/back_forward_session.h"
#include "content/script_dialog_dismissal.h"
#include "content/user_agent.h"
#include "content/web_view_error.h"
#include "platform/startup_timing.h"

namespace quillfern {
namespace {

GObjectPtr<WebKitSettings> settingsFor(const WebViewConfig& config) {
    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_media_stream(settings.get(), TRUE);
    webkit_settings_set_media_playback_allows_inline(settings.get(), TRUE);
    if (config.isPrivate) {
        // The back-forward page cache would keep a private page in memory after it is left.
        webkit_settings_set_enable_page_cache(settings.get(), FALSE);
    }
    if (config.desktopSite) {
        webkit_settings_set_user_agent(settings.get(), kDesktopUserAgent);
    }
    return settings;
}

void addRules(WebKitUserContentManager* manager, const WebViewConfig& config) {
    if (config.contentFilter != nullptr) {
        webkit_user_content_manager_add_filter(manager, config.contentFilter);
    }
}

GObjectPtr<WebKitUserContentManager> contentManagerFor(const WebViewConfig& config) {
    auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    addRules(manager.get(), config);
    return manager;
}

// The engine runs a view made with a related view in that view's web process, and takes the
// related view's network session and context for it in place of the ones given. That is only
// right where they are the same: a private view, whose session is its own, never shares.
bool canShareProcess(const WebViewConfig& config, WebKitNetworkSession* session,
                     WebKitWebContext* context) {
    return config.relatedView != nullptr && !config.isPrivate &&
           webkit_web_view_get_network_session(config.relatedView) == session &&
           webkit_web_view_get_context(config.relatedView) == context;
}

GObjectPtr<WebKitWebView> createView(const WebViewConfig& config) {
    if (config.readyView != nullptr && !config.isPrivate) {
        // Its session and context are the profile's already; settings and rules are this
        // view's own.
        webkit_web_view_set_settings(config.readyView, settingsFor(config).get());
        addRules(webkit_web_view_get_user_content_manager(config.readyView), config);
        return GObjectPtr<WebKitWebView>::retain(config.readyView);
    }
    // A private view gets a session of its own that lives only as long as the view, so nothing
    // of its pages (cookies, cache, storage) outlives it or reaches another view.
    auto session =
        config.isPrivate
            ? GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral())
            : GObjectPtr<WebKitNetworkSession>::retain(config.profileSession);
    auto settings = settingsFor(config);
    auto manager = contentManagerFor(config);
    WebKitWebContext* context =
        config.webContext != nullptr ? config.webContext : webkit_web_context_get_default();
    gpointer view =
        canShareProcess(config, session.get(), context)
            ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", config.relatedView, "settings",
                           settings.get(), "user-content-manager", manager.get(), nullptr)
            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session",
                           session.get(), "settings", settings.get(), "user-content-manager",
                           manager.get(), nullptr);
    return GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
}

std::string describeTlsErrors(GTlsCertificateFlags errors) {
    static constexpr std::pair<GTlsCertificateFlags, const char*> kReasons[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, "the certificate authority is not trusted"},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, "the certificate does not match the host"},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, "the certificate is not valid yet"},
        {G_TLS_CERTIFICATE_EXPIRED, "the certificate has expired"},
        {G_TLS_CERTIFICATE_REVOKED, "the certificate has been revoked"},
        {G_TLS_CERTIFICATE_INSECURE, "the certificate uses an insecure algorithm"},
        {G_TLS_CERTIFICATE_GENERIC_ERROR, "the certificate is not valid"},
    };
    std::string text = "TLS certificate rejected";
    const char* separator = ": ";
    for (const auto& [flag, reason] : kReasons) {
        if ((errors & flag) != 0) {
            text += separator;
            text += reason;
            separator = ", ";
        }
    }
    return text;
}

void logLoadError(const LoadError& error) {
    g_message("%s", loadErrorLogLine(error).c_str());
}

}  // namespace

WebView::WebView(const WebViewConfig& config)
    : _initialUrl(config.initialUrl),
      _backForwardList(config.backForwardList),
      _view(createView(config)),
      _newTabs(_view.get(), config.openLinkInNewTabLabel, [this](std::string url, bool inFront) {
          newTabRequested.emit(std::move(url), inFront);
      }) {
    auto add = [this](gpointer instance, const char* signal, GCallback handler) {
        _connections.push_back(std::make_unique<SignalConnection>(instance, signal, handler, this));
    };
    add(_view.get(), "load-changed", G_CALLBACK(onLoadChanged));
    add(_view.get(), "load-failed", G_CALLBACK(onLoadFailed));
    add(_view.get(), "notify::estimated-load-progress", G_CALLBACK(onLoadProgress));
    add(_view.get(), "load-failed-with-tls-errors", G_CALLBACK(onTlsErrors));
    add(_view.get(), "decide-policy", G_CALLBACK(onDecidePolicy));
    add(_view.get(), "permission-request", G_CALLBACK(onPermissionRequest));
    add(_view.get(), "script-dialog", G_CALLBACK(onScriptDialog));
    add(webkit_web_view_get_network_session(_view.get()), "download-started",
        G_CALLBACK(onDownloadStarted));
}

WebView::~WebView() {
    if (_failurePageSource != 0) {
        g_source_remove(_failurePageSource);
    }
}

void WebView::start() {
    markStartupPhase("first page requested");
    _started = true;
    auto list = std::exchange(_backForwardList, nullptr);
    if (list && BackForwardSession::restore(_view.get(), *list, _initialUrl)) {
        return;
    }
    webkit_web_view_load_uri(_view.get(), _initialUrl.c_str());
}

void WebView::load(const std::string& url) {
    if (!_started) {
        _initialUrl = url;
        return;
    }
    dismissPendingDialog();
    webkit_web_view_load_uri(_view.get(), url.c_str());
}

bool WebView::dismissPendingDialog() {
    auto dialog = std::move(_lastDialog);
    if (!dialog) {
        return false;
    }
    dismissScriptDialog(_view.get(), dialog.get());
    return true;
}

void WebView::addContentFilter(WebKitUserContentFilter* filter) {
    webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(_view.get()),
                                           filter);
}

void WebView::showFailurePage(const std::string& html) {
    // The engine still ends the failed load after reporting it; the page goes in after that,
    // so that its own load events are told apart from the failed one's.
    _failurePage = html;
    if (_failurePageSource != 0) {
        return;
    }
    _failurePageSource = g_idle_add(
        [](gpointer self) {
            auto* webView = static_cast<WebView*>(self);
            webView->_failurePageSource = 0;
            webView->_showingFailurePage = true;
            webkit_web_view_load_alternate_html(webView->_view.get(), webView->_failurePage.c_str(),
                                                webView->_failingUri.c_str(), nullptr);
            return G_SOURCE_REMOVE;
        },
        this);
}

Task<std::optional<std::string>> WebView::runScript(std::string script) {
    // The frame may outlive this object: it keeps its own references, and destroying this
    // object cancels the call.
    auto view = GObjectPtr<WebKitWebView>::retain(_view.get());
    auto cancellable = GObjectPtr<GCancellable>::retain(_cancellable.get());
    auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        webkit_web_view_evaluate_javascript(view.get(), script.data(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            cancellable.get(), done, data);
    });
    GErrorPtr error;
    auto value = GObjectPtr<JSCValue>::adopt(
        webkit_web_view_evaluate_javascript_finish(view.get(), result.get(), error.out()));
    if (!value) {
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            throw Cancelled();
        }
        throw WebViewError(error ? error->message : "the script failed");
    }
    if (jsc_value_is_undefined(value.get())) {
        co_return std::nullopt;
    }
    GCharPtr json(jsc_value_to_json(value.get(), 0));
    if (!json) {
        co_return std::nullopt;
    }
    co_return std::string(json.get());
}

Task<std::optional<std::string>> WebView::pageTitle() {
    auto json =
        co_await runScript("document.querySelector('title') === null ? null : document.title");
    if (!json) {
        co_return std::nullopt;
    }
    auto value = nlohmann::json::parse(*json, nullptr, false);
    if (!value.is_string()) {
        co_return std::nullopt;
    }
    co_return value.get<std::string>();
}

std::optional<std::string> WebView::currentUri() const {
    const char* uri = webkit_web_view_get_uri(_view.get());
    if (uri == nullptr) {
        return std::nullopt;
    }
    return std::string(uri);
}

void WebView::reportFailure(LoadError error, const char* failingUri) {
    _loadFailed = true;
    _failingUri = failingUri != nullptr ? failingUri : _initialUrl;
    logLoadError(error);
    loadFailed.emit(std::move(error));
}

void WebView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* webView = static_cast<WebView*>(self);
    if (event == WEBKIT_LOAD_COMMITTED) {
        webView->_shownUri = webView->currentUri();
        webView->pageCommitted.emit();
    }
    if (webView->_showingFailurePage) {
        webView->_showingFailurePage = event != WEBKIT_LOAD_FINISHED;
        return;
    }
    if (event == WEBKIT_LOAD_COMMITTED) {
        webView->_committed = true;
        markStartupPhase("first page committed");
    } else if (event == WEBKIT_LOAD_FINISHED) {
        markStartupPhase("first page load ended");
    }
    if (event == WEBKIT_LOAD_STARTED) {
        // A load started meanwhile (a click, a reload) replaces a failure page still waiting.
        if (webView->_failurePageSource != 0) {
            g_source_remove(std::exchange(webView->_failurePageSource, 0));
        }
        webView->_loadFailed = false;
        webView->_refusedLoad = false;
        webView->_startedUri = webView->currentUri().value_or("");
        webView->_startedAt = std::chrono::steady_clock::now();
        webView->_committed = false;
        webView->loadStarted.emit(webView->currentUri());
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        webView->_refusedLoad = webView->isRefusedLoad();
    } else if (event == WEBKIT_LOAD_FINISHED) {
        if (std::exchange(webView->_refusedLoad, false)) {
            webView->reportFailure({"RESTRICTED_PORT", "the engine refused the address"},
                                   webView->_startedUri.c_str());
        }
        if (!std::exchange(webView->_loadFailed, false)) {
            webView->loadFinished.emit(webView->currentUri());
        }
    }
}

// The engine refuses some addresses (those on ports kept from the web, such as 9) without
// reporting a failed load: it commits about:blank in their place instead.
bool WebView::isRefusedLoad() const {
    return currentUri() == "about:blank" && !_startedUri.empty() &&
           !_startedUri.starts_with("about:");
}

// A failure page's own load is no progress of the page.
void WebView::onLoadProgress(WebKitWebView* view, GParamSpec*, gpointer self) {
    auto* webView = static_cast<WebView*>(self);
    if (!webView->_showingFailurePage && webkit_web_view_is_loading(view)) {
        webView->loadProgressChanged.emit(webkit_web_view_get_estimated_load_progress(view));
    }
}

gboolean WebView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* failingUri,
                               GError* error, gpointer self) {
    auto* webView = static_cast<WebView*>(self);
    if (webView->_showingFailurePage) {
        // The failure page itself was replaced before it finished.
        webView->_showingFailurePage = false;
        return TRUE;
    }
    // A page already shown whose remaining parts were cut off (its icon, when a new load or
    // a stop came first) has arrived all the same; the engine still reports it finished. The
    // error is still one of the load's, and logged like every other.
    if (webView->_committed &&
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        logLoadError(loadErrorFrom(*error));
        return TRUE;
    }
    LoadAttempt attempt{.uri = failingUri != nullptr ? failingUri : webView->_startedUri,
                        .waited = std::chrono::steady_clock::now() - webView->_startedAt};
    webView->reportFailure(loadErrorFrom(*error, attempt), failingUri);
    // Handled: the engine's error page would be loaded as a page of its own, with load events
    // for the failed address, and would count as a page that arrived. The page host shows its
    // own through `showFailurePage`.
    return TRUE;
}

gboolean WebView::onTlsErrors(WebKitWebView*, const char* failingUri, GTlsCertificate*,
                              GTlsCertificateFlags errors, gpointer self) {
    static_cast<WebView*>(self)->reportFailure({"FAILED_SSL_HANDSHAKE", describeTlsErrors(errors)},
                                               failingUri);
    return TRUE;  // reported here; no second report through load-failed
}

gboolean WebView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self) {
    auto* webView = static_cast<WebView*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // A response the engine cannot show would otherwise just be dropped; as a download it
        // ends in download-started like an attachment does.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response)) {
            return FALSE;
        }
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    if (webView->_newTabs.takeOver(navigation, type)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (webView->navigationRequested.emit(uri != nullptr ? uri : "")) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

gboolean WebView::onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request,
                                      gpointer self) {
    auto permission = PermissionRequest::from(request, webkit_web_view_get_uri(view));
    if (!permission) {
        return FALSE;  // not a device resource: the engine's default answer (deny)
    }
    static_cast<WebView*>(self)->permissionRequested.emit(std::move(permission));
    return TRUE;
}

gboolean WebView::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    auto* webView = static_cast<WebView*>(self);
    if (webkit_script_dialog_get_dialog_type(dialog) ==
        WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        webView->_lastDialog.reset();  // answered, as a page asks one question at a time
        webView->leaveQuestionShown.emit();
    } else {
        webView->_lastDialog.reset(webkit_script_dialog_ref(dialog));
    }
    return FALSE;  // the engine's own dialog, drawn over the page
}

void WebView::onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self) {
    auto* webView = static_cast<WebView*>(self);
    // The profile's session is shared by every normal view; each takes only its own downloads.
    if (webkit_download_get_web_view(download) != webView->_view.get()) {
        return;
    }
    std::string uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    webkit_download_cancel(download);
    webView->downloadRequested.emit(std::move(uri));
}

}  // namespace quillfern
