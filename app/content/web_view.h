#pragma once

#include <gtk/gtk.h>
#include <sigc++/sigc++.h>
#include <webkit/webkit.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/cancellable.h"
#include "async/g_object_ptr.h"
#include "async/signal_connection.h"
#include "async/task.h"
#include "content/load_error.h"
#include "content/new_tab_requests.h"
#include "content/permission_request.h"
#include "content/script_dialog_ptr.h"
#include "content/web_view_config.h"

namespace quillfern {

// Owns one engine web view and reports what happens in it through typed signals, translated
// once here from WebKit's own. Connect the signals, then call `start`.
class WebView {
  public:
    explicit WebView(const WebViewConfig& config);
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;
    ~WebView();

    // Sends the initial request, or the last one asked for with `load` before; after the
    // back/forward list the view was made with, if the engine can read it.
    void start();
    // Opens `url`; before `start`, only replaces the address of the initial request. A dialog
    // of the page still waiting is dismissed first (`dismissPendingDialog`).
    void load(const std::string& url);
    // Dismisses the page's alert, confirm or prompt still waiting for an answer, as its Close or
    // Cancel would; the page loads nothing while one waits. True when one was waiting.
    bool dismissPendingDialog();
    // Puts compiled content-blocker rules into the view; they apply from the next request on.
    void addContentFilter(WebKitUserContentFilter* filter);
    // Shows `html` in place of the page whose load failed last, under that page's address.
    // Its own load is not reported: it is no page that arrived.
    void showFailurePage(const std::string& html);

    // The address of the page on screen: that of the last load committed (a failure page's
    // included), while a later load may still be on its way. None before the first commit.
    const std::optional<std::string>& shownUri() const { return _shownUri; }
    GtkWidget* widget() const { return GTK_WIDGET(_view.get()); }
    WebKitWebView* engine() const { return _view.get(); }

    // Runs `script` in the page; gives the JSON text of its value, or none for a value that
    // has no JSON form (undefined, a function). Throws WebViewError when the script fails.
    Task<std::optional<std::string>> runScript(std::string script);
    // The page's title as the document has it now: none without a title element, "" for an
    // empty one. The engine's own title property lags behind the load events.
    Task<std::optional<std::string>> pageTitle();

    // The address being loaded, or none.
    sigc::signal<void(std::optional<std::string>)> loadStarted;
    // A page has been put on screen, in whichever web process the engine chose for it: the
    // page's own or a failure page.
    sigc::signal<void()> pageCommitted;
    // The address loaded, or none. Not emitted for a load that failed.
    sigc::signal<void(std::optional<std::string>)> loadFinished;
    sigc::signal<void(LoadError)> loadFailed;
    // The engine's estimate of how much of the page has arrived, from 0 to 1, while it loads.
    sigc::signal<void(double)> loadProgressChanged;
    // The page asks whether it may be left (its beforeunload handler): the engine shows its
    // own question over the page, and the navigation that asked goes on only if the user
    // chooses to leave. Emitted as the question appears.
    sigc::signal<void()> leaveQuestionShown;
    // Asked before every navigation, in every frame, with its address ("" when it has none);
    // the navigation is followed only when a handler answers true.
    sigc::signal<bool(std::string)> navigationRequested;
    // A response the view does not show itself; the engine's own download is cancelled.
    sigc::signal<void(std::string)> downloadRequested;
    sigc::signal<void(std::shared_ptr<PermissionRequest>)> permissionRequested;
    // A link or the page asks for an address to open in a new tab, in front of this one or
    // behind it (see NewTabRequests); the view itself stays where it is.
    sigc::signal<void(std::string url, bool inFront)> newTabRequested;

  private:
    static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void onLoadProgress(WebKitWebView* view, GParamSpec*, gpointer self);
    static gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent event, const char* uri,
                                 GError* error, gpointer self);
    static gboolean onTlsErrors(WebKitWebView* view, const char* uri, GTlsCertificate*,
                                GTlsCertificateFlags errors, gpointer self);
    static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request,
                                        gpointer self);
    static gboolean onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
    static void onDownloadStarted(WebKitNetworkSession* session, WebKitDownload* download,
                                  gpointer self);

    void reportFailure(LoadError error, const char* failingUri);
    bool isRefusedLoad() const;
    std::optional<std::string> currentUri() const;

    std::string _initialUrl;
    std::shared_ptr<const std::string> _backForwardList;
    GObjectPtr<WebKitWebView> _view;
    NewTabRequests _newTabs;
    Cancellable _cancellable;
    // Set by a failure of the load in progress: the engine still reports that load as
    // finished afterwards, which must not count as a page that arrived.
    bool _loadFailed = false;
    // The address the load in progress started with, and when.
    std::string _startedUri;
    std::chrono::steady_clock::time_point _startedAt;
    // Set when the engine committed about:blank in place of that address.
    bool _refusedLoad = false;
    // The load in progress has put its page on screen.
    bool _committed = false;
    std::optional<std::string> _shownUri;
    // The address of the load that failed last, which a failure page is shown under.
    std::string _failingUri;
    // The failure page waiting to be loaded once the failed load has ended.
    std::string _failurePage;
    guint _failurePageSource = 0;
    // Set while a failure page loads, whose load events are not the page's.
    bool _showingFailurePage = false;
    bool _started = false;
    // The page's last alert, confirm or prompt; it may have been answered already.
    ScriptDialogPtr _lastDialog;
    std::vector<std::unique_ptr<SignalConnection>> _connections;
};

}  // namespace quillfern
