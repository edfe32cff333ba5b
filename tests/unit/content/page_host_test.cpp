/*
 * Exercises PageHost over a real WebKit engine, a GTK window and a loopback site server, through
 * the BrowserHomeState it serves. The fixture builds the state over in-memory preferences, secure
 * store, manual clock and counting random source. It then makes a page host and, on every state
 * change, puts the host's current view into the window. Tests drive the state (navigate, new tab,
 * select, restore, persist) and poll with test::iterateUntil until the engine's asynchronous work
 * settles. Then they check the tab, address bar, history, log and requests the site saw. Helpers
 * read /proc for web processes, capture the debug log and read a failure page's text.
 */
#include "content/page_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ranges>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content/ready_web_view.h"
#include "content/user_agent.h"
#include "shared_profile.h"
#include "support/counting_random_source.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "support/site_server.h"
#include "support/temp_dir.h"
#include "support/unaccepted_port.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;

// The engine's web processes running under this program (the sandbox may start them through a
// launcher of its own), by process id.
std::set<int> webProcesses() {
    // Each process is filed under its parent, read from /proc/<pid>/stat, so the tree below this
    // program can be walked afterwards.
    std::map<int, std::vector<int>> children;
    std::map<int, std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        // Only the numeric entries under /proc are processes.
        if (!std::all_of(pid.begin(), pid.end(), ::isdigit)) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The command name sits between the first '(' and the last ')'; rfind keeps a name that
        // itself holds ')' whole.
        auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        // After ") " come the state letter and then the parent id, so skipping two characters past
        // the close lands on the state.
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        children[parent].push_back(std::stoi(pid));
        names[std::stoi(pid)] = line.substr(open + 1, close - open - 1);
    }
    std::set<int> found;
    // The walk starts at this process's own id, so web processes of other programs are never
    // counted.
    std::vector<int> pending{getpid()};
    while (!pending.empty()) {
        int pid = pending.back();
        pending.pop_back();
        // The kernel cuts a command name to 15 characters, so this is the whole name a web process
        // shows.
        if (names[pid].starts_with("WebKitWebProces")) {
            found.insert(pid);
        }
        pending.insert(pending.end(), children[pid].begin(), children[pid].end());
    }
    return found;
}

// The lines the program writes to the debug log while this object lives.
class LogLines {
  public:
    // Installs a GLib handler for message-level logs of the Quillfern domain that appends each
    // message to _lines. The handler id is kept so that the destructor can remove it.
    LogLines()
        : _handler(g_log_set_handler(
              "Quillfern", G_LOG_LEVEL_MESSAGE,
              [](const gchar*, GLogLevelFlags, const gchar* message, gpointer lines) {
                  static_cast<std::vector<std::string>*>(lines)->push_back(message);
              },
              &_lines)) {}
    // Not copyable, since the installed handler holds the address of this object's own _lines.
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    ~LogLines() { g_log_remove_handler("Quillfern", _handler); }
    const std::vector<std::string>& lines() const { return _lines; }

  private:
    // Declared before _handler, so it is built before the handler that writes into it is
    // installed.
    std::vector<std::string> _lines;
    guint _handler;
};

// A window state with a page area that shows the page host's current view after every
// change, as the window does, over a real engine and the loopback site.
class PageHostTest : public ::testing::Test {
  protected:
    // GTK is initialised once for the suite, before any window or view exists.
    static void SetUpTestSuite() { gtk_init(); }

    void SetUp() override {
        _window = GTK_WINDOW(gtk_window_new());
        gtk_window_present(_window);
        // The host must exist before the change signal is connected, because showPage reads host
        // on every change.
        useWebContext(nullptr);
        // From here on each change puts the host's current view into the window, or empties the
        // window when there is none.
        state.changed.connect([this] { showPage(); });
    }

    // Puts a page host whose views run in `webContext` (null: the engine's default one) in
    // place of the current one.
    void useWebContext(WebKitWebContext* webContext) {
        // The window lets go of the old host's widget before that host is replaced and destroyed.
        gtk_window_set_child(_window, nullptr);
        host = std::make_unique<PageHost>(
            state, test::sharedProfile().session.get(), webContext,
            PageHostHooks{.chooseDownloadDestination = [this](std::string url) {
                downloads.push_back(std::move(url));
            }});
        // When the host drops a view, the window's child is cleared at once, so the window never
        // holds a dropped view's widget.
        host->viewDropped.connect([this] { gtk_window_set_child(_window, nullptr); });
    }
    void TearDown() override {
        // The same order as in useWebContext: the widget leaves the window before its host is
        // destroyed, and the window goes last.
        gtk_window_set_child(_window, nullptr);
        host.reset();
        gtk_window_destroy(_window);
    }

    WebView* showPage() {
        WebView* view = host->currentView();
        GtkWidget* widget = view != nullptr ? view->widget() : nullptr;
        // Only a different widget is set, so a change that keeps the view leaves the window as it
        // is.
        if (gtk_window_get_child(_window) != widget) {
            gtk_window_set_child(_window, widget);
        }
        return view;
    }

    // Opens `url` in the current tab and waits until its load has ended.
    void open(const std::string& url) {
        test::runTask(state.navigate(url));
        ASSERT_TRUE(test::iterateUntil([&] { return !state.loading; }, 60s)) << url;
    }

    // Waits until the current tab's view shows its failure page, and gives the page's text.
    // The engine gives up on a connection never accepted only after some seconds of its own.
    std::string waitForFailurePage(std::chrono::seconds timeout = 60s) {
        std::string text;
        test::iterateUntil(
            [&] {
                // The script runs in the current page. An absent result reads as empty text, which
                // fails the check, so the poll goes on.
                text = test::runTask(state.webController->runScript(
                                         "document.body ? document.body.innerText : ''"))
                           .value_or("");
                // Every failure page text holds ui_page_failed followed by a reason, which the
                // tests then look for.
                return text.find("ui_page_failed") != std::string::npos;
            },
            timeout);
        // Running out of time is not reported here; callers check the returned text for the reason
        // they expect.
        return text;
    }

    std::vector<std::string> historyUrls() const {
        std::vector<std::string> urls;
        for (const auto& entry : state.history) {
            // Only the url of each entry is kept, so tests compare addresses without titles.
            urls.push_back(entry.value("url"));
        }
        return urls;
    }

    test::SiteServer site;
    test::MemoryPreferenceStore _preferences;
    test::MemorySecureStore _secureStore;
    test::ManualClock _clock;
    test::CountingRandomSource _random;
    // Declared after the stores it is built over, since members are initialised in declaration
    // order.
    BrowserHomeState state{HomeServices{.preferences = _preferences,
                                        .secureStore = _secureStore,
                                        .clock = _clock,
                                        .random = _random}};
    // Made in SetUp, and made again when a test needs other hooks or another web context.
    std::unique_ptr<PageHost> host;
    // The addresses handed to the download destination choice.
    std::vector<std::string> downloads;
    GtkWindow* _window = nullptr;
};

TEST_F(PageHostTest, BlankTabShowsTheStartPageAndNavigationCreatesTheView) {
    // A blank tab has neither a view nor a controller until its first navigation.
    EXPECT_EQ(showPage(), nullptr);
    EXPECT_EQ(state.webController, nullptr);

    open(site.url("/titled.html"));

    EXPECT_NE(showPage(), nullptr);
    EXPECT_NE(state.webController, nullptr);
    EXPECT_EQ(state.tab().url, site.url("/titled.html"));
    EXPECT_EQ(state.tab().title, "Titled Page");
    EXPECT_EQ(state.address.text(), site.url("/titled.html"));
    ASSERT_EQ(state.history.size(), 1u);
    // The history entry holds the title and url the page reported.
    EXPECT_EQ(state.history.front(),
              (Entry{{"title", "Titled Page"}, {"url", site.url("/titled.html")}}));
    EXPECT_EQ(test::runTask(state.webController->title()), "Titled Page");
}

TEST_F(PageHostTest, MissingTitleFallsBackToTheHostButAnEmptyOneStaysEmpty) {
    // The same tab loads each page in turn. History is newest first, so front() is always the page
    // just loaded.
    const struct {
        const char* path;
        std::string title;
    } cases[] = {
        {"/untitled.html", "127.0.0.1"},
        {"/empty-title.html", ""},
        {"/titled.html", "Titled Page"},
    };
    for (const auto& c : cases) {
        open(site.url(c.path));
        EXPECT_EQ(state.tab().title, c.title) << c.path;
        EXPECT_EQ(state.history.front(), (Entry{{"title", c.title}, {"url", site.url(c.path)}}))
            << c.path;
    }
}

TEST_F(PageHostTest, AFailedLoadKeepsTheTabsAddressShowsWhatHappenedAndReloadTriesAgain) {
    std::vector<std::string> logLines;
    // The handler is installed only around this load, so exactly that load's log line is captured.
    guint handler = g_log_set_handler(
        "Quillfern", G_LOG_LEVEL_MESSAGE,
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer lines) {
            static_cast<std::vector<std::string>*>(lines)->push_back(message);
        },
        &logLines);
    // Nothing listens on this port, so the connection is refused and the category logged is
    // CONNECT.
    auto url = test::closedPortUrl();
    open(url);
    g_log_remove_handler("Quillfern", handler);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_TRUE(logLines.front().starts_with("Browser WebView load error: CONNECT "))
        << logLines.front();

    // The tab must not follow the failure page anywhere.
    std::string text = waitForFailurePage();
    EXPECT_NE(text.find("ui_page_failed_connect"), std::string::npos) << text;
    EXPECT_NE(text.find(url), std::string::npos) << "the page names the address";
    // A failed load keeps the tab's address, uses it as the title and adds nothing to history.
    EXPECT_EQ(state.tab().url, url);
    EXPECT_EQ(state.tab().title, url);
    EXPECT_EQ(state.address.text(), url);
    EXPECT_FALSE(state.loading);
    EXPECT_TRUE(state.history.empty());

    // The site comes up: a reload opens the address the tab kept.
    test::SiteServer revived(std::stoi(url.substr(url.rfind(':') + 1)));
    test::runTask(state.webController->reload());
    // Waiting for the site to see the request first makes sure the history checked next comes from
    // a real fetch.
    ASSERT_TRUE(test::iterateUntil([&] { return revived.requestCount("/") == 1; }, 60s));
    ASSERT_TRUE(test::iterateUntil([&] { return !state.history.empty() && !state.loading; }, 60s));
    EXPECT_EQ(state.tab().url, url);
    EXPECT_EQ(historyUrls(), std::vector{url});
}

// The engine refuses some ports outright (9, "discard", say) and, instead of a failed load,
// loads about:blank in the page's place.
TEST_F(PageHostTest, AnAddressTheEngineRefusesIsKeptLikeAnyFailedLoad) {
    const std::string url = "http://127.0.0.1:9/a";
    open(url);
    std::string text = waitForFailurePage();
    // The page names the refused port as its reason, not a refused connection.
    EXPECT_NE(text.find("ui_page_failed_restricted_port"), std::string::npos) << text;
    EXPECT_NE(text.find(url), std::string::npos) << text;
    EXPECT_EQ(state.tab().url, url);
    EXPECT_EQ(state.address.text(), url);
    EXPECT_FALSE(state.loading);
    EXPECT_TRUE(state.history.empty());
}

TEST_F(PageHostTest, StartingOfflineKeepsEveryStoredTab) {
    const std::string first = test::closedPortUrl() + "first";
    const std::string second = test::closedPortUrl() + "second";
    nlohmann::json stored = {{{"id", 1}, {"url", first}, {"title", "First"}},
                             {{"id", 2}, {"url", second}, {"title", ""}}};
    // Both stored tabs point at closed ports, so every tab the restore brings back fails to load.
    _preferences.put("tabs", stored.dump());
    test::runTask(state.restore());
    ASSERT_NE(showPage(), nullptr);
    // The first tab's load fails first; selecting the second makes a view for it, whose failure
    // page names its own address.
    waitForFailurePage();
    state.selectTab(2);
    EXPECT_NE(waitForFailurePage().find(second), std::string::npos);
    test::runTask(state.persist());

    // Only the second tab's empty title is filled in with the host, while the first keeps its
    // stored title.
    nlohmann::json expected = {{{"id", 1}, {"url", first}, {"title", "First"}},
                               {{"id", 2}, {"url", second}, {"title", "127.0.0.1"}}};
    EXPECT_EQ(nlohmann::json::parse(_preferences.getString("tabs").value_or("null")), expected);
    EXPECT_TRUE(state.history.empty());
}

TEST_F(PageHostTest, ANavigationTypedBeforeTheRestoreLeavesAWorkingPage) {
    _preferences.put(
        "tabs",
        nlohmann::json{{{"id", 1}, {"url", site.url("/other.html")}, {"title", "Other"}}}.dump());
    // The navigation makes a view before the restore replaces the tabs, so the restored tab needs
    // a fresh controller.
    open(site.url("/titled.html"));
    test::runTask(state.restore());
    ASSERT_NE(state.webController, nullptr) << "the page has a controller again";
    // The restored tab's page loads, and its events reach the window again.
    ASSERT_TRUE(test::iterateUntil([&] { return state.tab().title == "Other Page"; }, 60s));
    EXPECT_EQ(state.tab().url, site.url("/other.html"));
    EXPECT_EQ(test::runTask(state.webController->title()), "Other Page");
}

TEST_F(PageHostTest, ViewsMadeWhileTheBlockersAreAwaitedSendNothingUntilTheyAreSettled) {
    // While the blockers are awaited, views made in the meantime hold their requests back.
    host->waitForContentBlockers();
    state.update([&] { state.tab().url = site.url("/titled.html"); });
    ASSERT_NE(showPage(), nullptr);
    ASSERT_NE(state.webController, nullptr);
    // A navigation meanwhile replaces the first request instead of going out at once.
    test::runTask(state.navigate(site.url("/other.html")));
    // A predicate that never holds just runs the main loop for 300 ms, time enough for any request
    // to reach the site.
    test::iterateUntil([] { return false; }, 300ms);
    EXPECT_EQ(site.requests().size(), 0u);

    // Once the blockers settle, only the latest navigation's request goes out and the first one is
    // never sent.
    host->contentBlockersSettled();
    ASSERT_TRUE(test::iterateUntil([&] { return !state.loading; }, 60s));
    EXPECT_EQ(site.requestCount("/other.html"), 1);
    EXPECT_EQ(site.requestCount("/titled.html"), 0);
}

TEST_F(PageHostTest, EventsOfATabThatIsNoLongerCurrentChangeNothing) {
    open(site.url("/titled.html"));
    // The page loads again; right after its load has ended, before its title has arrived, the
    // window moves to a new tab.
    WebView* oldView = showPage();
    // A high-priority idle source opens a new tab right after the load finishes, before the title
    // the host asked for arrives.
    oldView->loadFinished.connect([&](auto) {
        g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer window) {
                static_cast<BrowserHomeState*>(window)->newTab();
                return G_SOURCE_REMOVE;
            },
            &state, nullptr);
    });
    webkit_web_view_reload(oldView->engine());
    // Two tabs in the list means the switch has happened.
    ASSERT_TRUE(test::iterateUntil([&] { return state.tabList().tabs().size() == 2; }, 60s));
    // Let the page host's title request for that load run out.
    test::iterateUntil([] { return false; }, 300ms);

    // The old view's late events must touch neither the new blank tab nor add to history, which
    // still holds the one first load.
    EXPECT_EQ(state.tab().url, "");
    EXPECT_EQ(state.address.text(), "");
    EXPECT_FALSE(state.loading);
    EXPECT_EQ(historyUrls(), std::vector{site.url("/titled.html")});
    EXPECT_EQ(state.tabList().tabs().front().url, site.url("/titled.html"));
}

TEST_F(PageHostTest, TabSwitchAndAdBlockToggleEachCreateAFreshView) {
    // The key joins the tab id and the ad block flag, so changing either one gives a new view.
    EXPECT_EQ(PageHost::webViewKey(3, true), "3-true");
    EXPECT_EQ(PageHost::webViewKey(12, false), "12-false");

    open(site.url("/titled.html"));
    WebView* first = showPage();
    auto firstTab = state.tab().id;

    state.update([&] { state.adBlock = false; });
    WebView* withoutBlocker = showPage();
    EXPECT_NE(withoutBlocker, first);
    // The fresh view loads the page again, which the site sees as a second request.
    ASSERT_TRUE(test::iterateUntil([&] { return site.requestCount("/titled.html") == 2; }, 60s));

    state.newTab();
    EXPECT_EQ(showPage(), nullptr);
    EXPECT_EQ(state.webController, nullptr);

    // Returning to the first tab makes its view anew, which means a third request.
    state.selectTab(firstTab);
    EXPECT_NE(showPage(), nullptr);
    EXPECT_NE(state.webController, nullptr);
    ASSERT_TRUE(test::iterateUntil([&] { return site.requestCount("/titled.html") == 3; }, 60s));
    // The same key on a change keeps the view.
    WebView* kept = showPage();
    // An update that changes neither part of the key keeps the same view.
    state.update([] {});
    EXPECT_EQ(showPage(), kept);
}

TEST_F(PageHostTest, TabsOfOneOriginShareAWebProcessAndAPrivateTabGetsItsOwnSession) {
    // A context of its own, so that no process cached by an earlier test is taken.
    auto context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
    useWebContext(context.get());
    const std::set<int> before = webProcesses();
    // Counts the web processes that appeared since this context was put in place.
    auto startedSince = [&] {
        std::set<int> started;
        std::ranges::set_difference(webProcesses(), before, std::inserter(started, started.end()));
        return started.size();
    };

    open(site.url("/cookie"));
    auto firstTab = state.tab().id;
    // A further tab with an address, as an address from the desktop opens: blank, then
    // navigated in the same turn.
    state.newTab();
    open(site.url("/titled.html"));
    state.selectTab(firstTab);
    ASSERT_TRUE(test::iterateUntil([&] { return site.requestCount("/cookie") == 2; }, 60s));
    ASSERT_TRUE(test::iterateUntil([&] { return !state.loading; }, 60s));
    // Both normal tabs, on one origin, share a single new web process.
    EXPECT_EQ(startedSince(), 1u);
    // The cookie the first load set went with the second, so its absence below means something.
    auto lastCookieRequest = std::ranges::find(site.requests() | std::views::reverse, "/cookie",
                                               &test::SiteServer::Request::path);
    EXPECT_NE(lastCookieRequest->cookie.find("visited=yes"), std::string::npos);

    // The same origin in a private tab: a session (and so a process) of its own, which never
    // sends the normal tabs' cookie.
    state.newTab(true);
    open(site.url("/untitled.html"));
    auto privateRequest =
        std::ranges::find(site.requests(), "/untitled.html", &test::SiteServer::Request::path);
    ASSERT_NE(privateRequest, site.requests().end());
    EXPECT_EQ(privateRequest->cookie, "");
    // The private tab's own session brings a second process.
    EXPECT_EQ(startedSince(), 2u);
    ASSERT_TRUE(state.tab().isPrivate);
}

TEST_F(PageHostTest, DownloadsGoToTheDestinationChoiceAndEndTheLoad) {
    open(site.url("/downloads.html"));
    // Each link's click must reach the destination choice exactly once and end the load with the
    // tab still on the page.
    for (const char* link : {"attachment", "binary"}) {
        downloads.clear();
        test::runTask(state.webController->runScript(std::string("document.getElementById('") +
                                                     link + "').click()"));
        ASSERT_TRUE(test::iterateUntil([&] { return !downloads.empty(); }, 60s)) << link;
        EXPECT_EQ(downloads.size(), 1u) << link;
        EXPECT_TRUE(test::iterateUntil([&] { return !state.loading; }, 30s)) << link;
        EXPECT_EQ(state.tab().url, site.url("/downloads.html")) << link;
    }
    // Downloads add no history entries.
    EXPECT_EQ(historyUrls(), std::vector{site.url("/downloads.html")});
}

TEST_F(PageHostTest, TheReadyViewServesTheFirstNormalTabWithItsOwnSettingsAndNothingBefore) {
    // A view prepared ahead on the default context with the shared session; the hook records which
    // engine view it hands out.
    ReadyWebView ready(webkit_web_context_get_default(), test::sharedProfile().session.get());
    WebKitWebView* handedOut = nullptr;
    host = std::make_unique<PageHost>(state, test::sharedProfile().session.get(), nullptr,
                                      PageHostHooks{.readyView = [&] {
                                          auto view = ready.take();
                                          handedOut = view.get();
                                          return view;
                                      }});
    host->viewDropped.connect([this] { gtk_window_set_child(_window, nullptr); });

    // A private tab keeps nothing of the profile's session, so it never takes the ready view.
    state.newTab(/*isPrivate=*/true);
    open(site.url("/titled.html"));
    EXPECT_EQ(handedOut, nullptr);

    state.newTab();
    // Desktop site is turned on before the load, and the handed-out view must still get the
    // desktop user agent.
    state.update([&] { state.desktopSite = true; });
    open(site.url("/other.html"));
    WebView* view = showPage();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(handedOut, nullptr);
    EXPECT_EQ(view->engine(), handedOut);
    EXPECT_EQ(state.tab().title, "Other Page");
    EXPECT_FALSE(webkit_web_view_can_go_back(view->engine())) << "nothing before the first page";
    EXPECT_STREQ(webkit_settings_get_user_agent(webkit_web_view_get_settings(view->engine())),
                 kDesktopUserAgent);
}

// Loads that fail before any page arrives, at a start (the window's first view, the engine's
// ready view, held until the content blockers are settled, as the browser starts with an
// address handed over) and in a running window (typed over a page shown).
TEST_F(PageHostTest, EveryKindOfFailureShowsItsPageAtAStartAndInARunningWindow) {
    test::UnacceptedPort unaccepted;
    // An HTTPS server whose certificate the engine does not trust, so the handshake fails.
    test::SiteServer secure(0, test::SiteServer::Scheme::Https);
    const struct {
        const char* name;
        std::string url;
        std::string category;
        const char* reason;
    } kinds[] = {
        {"a connection never accepted", unaccepted.url("/page"), "TIMEOUT",
         "ui_page_failed_timeout"},
        {"a certificate nobody vouches for", secure.url("/titled.html"), "FAILED_SSL_HANDSHAKE",
         "ui_page_failed_secure_connection"},
    };
    for (const auto& kind : kinds) {
        for (bool atStart : {true, false}) {
            SCOPED_TRACE(std::string(kind.name) + (atStart ? " at a start" : " while running"));
            std::optional<ReadyWebView> ready;
            // At a start the host is rebuilt over a fresh ready view and waits for blockers, so
            // the navigation is held until they settle.
            if (atStart) {
                ready.emplace(webkit_web_context_get_default(),
                              test::sharedProfile().session.get());
                gtk_window_set_child(_window, nullptr);
                host = std::make_unique<PageHost>(
                    state, test::sharedProfile().session.get(), nullptr,
                    PageHostHooks{.readyView = [&] { return ready->take(); }});
                host->viewDropped.connect([this] { gtk_window_set_child(_window, nullptr); });
                host->waitForContentBlockers();
                state.newTab();
            } else {
                state.newTab();
                open(site.url("/titled.html"));
            }
            // The log is captured from the navigation on, so only that load's line is counted.
            LogLines log;
            test::runTask(state.navigate(kind.url));
            if (atStart) {
                // The view enters the window before the blockers settle, as it does at a real
                // start.
                showPage();
                host->contentBlockersSettled();
            }
            // 240 s leaves room for the engine's own connection time-out in the unaccepted-port
            // row.
            std::string text = waitForFailurePage(240s);
            EXPECT_NE(text.find(kind.reason), std::string::npos) << text;
            EXPECT_NE(text.find(kind.url), std::string::npos) << text;
            EXPECT_EQ(state.tab().url, kind.url);
            EXPECT_EQ(state.address.text(), kind.url);
            EXPECT_FALSE(state.loading);
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_TRUE(log.lines().front().starts_with(
                "Browser WebView load error: " + kind.category + " "))
                << log.lines().front();
        }
    }
}

TEST_F(PageHostTest, AStopAfterThePageAppearedEndsItsLoadAsFinishedAndIsLogged) {
    open(site.url("/titled.html"));
    LogLines log;
    // The stall address shows its page while its load goes on, so the stop ends a load that
    // already has a page.
    test::runTask(state.navigate(site.url("/stall")));
    ASSERT_TRUE(
        test::iterateUntil([&] { return showPage()->shownUri() == site.url("/stall"); }, 60s));
    test::runTask(state.webController->stopLoading());
    ASSERT_TRUE(test::iterateUntil([&] { return !state.loading; }, 60s));
    ASSERT_TRUE(test::iterateUntil([&] { return state.tab().title == "Stalled"; }, 60s));
    // The stopped page still enters history, newest first.
    EXPECT_EQ(historyUrls(), (std::vector{site.url("/stall"), site.url("/titled.html")}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines().front().starts_with("Browser WebView load error: CANCELLED "))
        << log.lines().front();
}

// The length of the back/forward list of the current tab's view, once it has `length` entries.
bool waitForBackForwardLength(PageHost& host, unsigned length) {
    // Polls for up to 60 s; no view yet simply counts as not there.
    return test::iterateUntil(
        [&] {
            WebView* view = host.currentView();
            return view != nullptr &&
                   webkit_back_forward_list_get_length(
                       webkit_web_view_get_back_forward_list(view->engine())) == length;
        },
        60s);
}

// Waits until the current view of `host` shows `url` and has finished loading it.
bool waitForShown(PageHost& host, const std::string& url) {
    return test::iterateUntil(
        [&] {
            WebView* view = host.currentView();
            return view != nullptr && view->shownUri() == url &&
                   !webkit_web_view_is_loading(view->engine());
        },
        60s);
}

TEST_F(PageHostTest, AfterARestartBackAndForwardGoThroughTheTabsPagesAndPrivateTabsKeepNone) {
    test::runTask(state.restore());
    const std::vector<std::string> pages = {site.url("/titled.html"), site.url("/other.html"),
                                            site.url("/untitled.html")};
    for (const std::string& page : pages) {
        open(page);
    }
    // Three loads in one tab leave three back/forward entries.
    ASSERT_TRUE(waitForBackForwardLength(*host, 3));
    const std::int64_t normalTab = state.tab().id;
    state.newTab(/*isPrivate=*/true);
    open(pages[0]);
    open(pages[1]);
    ASSERT_TRUE(waitForBackForwardLength(*host, 2));
    test::runTask(state.persist());
    auto stored = nlohmann::json::parse(
        _preferences.getString(std::string(TabBackForwardLists::storedKey)).value_or("null"));
    ASSERT_TRUE(stored.is_array()) << stored;
    ASSERT_EQ(stored.size(), 1u) << "the private tab has no list stored";
    EXPECT_EQ(stored[0]["id"], normalTab);

    // The window closes; a new one starts over the same store.
    gtk_window_set_child(_window, nullptr);
    host.reset();
    // Fresh secure store, clock and random source, so only the preferences carry over into the
    // restart.
    test::MemorySecureStore secrets;
    test::ManualClock clock;
    test::CountingRandomSource random;
    BrowserHomeState restarted(HomeServices{
        .preferences = _preferences, .secureStore = secrets, .clock = clock, .random = random});
    PageHost restartedHost(restarted, test::sharedProfile().session.get());
    // Puts the restarted host's view into the window on every change, as the fixture does for its
    // own host.
    restarted.changed.connect([&] {
        WebView* view = restartedHost.currentView();
        gtk_window_set_child(_window, view != nullptr ? view->widget() : nullptr);
    });
    test::runTask(restarted.restore());
    // The private tab does not come back.
    ASSERT_EQ(restarted.tabList().tabs().size(), 1u);
    // The restored tab shows its last page with the whole stored list behind it.
    ASSERT_TRUE(waitForShown(restartedHost, pages[2]));
    ASSERT_TRUE(waitForBackForwardLength(restartedHost, 3));

    // Back walks the pages in reverse order, and the tab's url follows each step.
    for (const std::string& page : {pages[1], pages[0]}) {
        ASSERT_TRUE(test::runTask(restarted.webController->canGoBack()));
        test::runTask(restarted.webController->goBack());
        ASSERT_TRUE(waitForShown(restartedHost, page));
        EXPECT_EQ(restarted.tab().url, page);
    }
    // At the oldest page there is nothing further back, while forward stays open.
    EXPECT_FALSE(test::runTask(restarted.webController->canGoBack()));
    EXPECT_TRUE(test::runTask(restarted.webController->canGoForward()));
    EXPECT_TRUE(test::iterateUntil([&] { return restarted.tab().title == "Titled Page"; }, 60s));
    // The window lets go of the restarted view before restartedHost is destroyed at the end of the
    // scope.
    gtk_window_set_child(_window, nullptr);
}

}  // namespace
}  // namespace quillfern
