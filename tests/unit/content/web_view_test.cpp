/*
 * Exercises WebView directly against a local test site. It covers load and title reports, starting
 * from a saved back-forward list, navigation policy in frames, load errors, downloads, private and
 * lasting cookies, the user agent, script results and camera permission. Each test calls open,
 * which replaces any earlier view with a fresh one on _session, wires every signal into the Events
 * record and starts it. Tests then drive the engine through the GLib main loop with iterateUntil
 * and runTask. _session can be pointed at a second session over the same folders to imitate a
 * restart.
 */
#include "content/web_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "async/cancelled.h"
#include "content/back_forward_session.h"
#include "content/navigation_policy.h"
#include "content/profile_session.h"
#include "content/user_agent.h"
#include "content/web_view_error.h"
#include "shared_profile.h"
#include "support/run_task.h"
#include "support/site_server.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;

// Everything a web view reported, in order.
struct Events {
    // The address of each load start, or an empty string when the signal gave none.
    std::vector<std::string> started;
    std::vector<std::string> finished;
    std::vector<LoadError> errors;
    // Each address the view asked about, paired with the policy's decision.
    std::vector<std::pair<std::string, bool>> navigations;
    std::vector<std::string> downloads;
    // Requests are kept so a test can answer them later.
    std::vector<std::shared_ptr<PermissionRequest>> permissions;
};

class WebViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { gtk_init(); }

    void SetUp() override {
        _window = GTK_WINDOW(gtk_window_new());
        gtk_window_present(_window);
    }
    void TearDown() override {
        // The view is released before the window that holds its widget.
        _view.reset();
        gtk_window_destroy(_window);
    }

    // A web view for `path` of the site, shown in the window, its events recorded in `events`.
    WebView& open(const std::string& url, WebViewConfig config = {}) {
        // The old widget leaves the window and the old view is destroyed first; the record is
        // cleared only after that, so it starts empty for the new view.
        gtk_window_set_child(_window, nullptr);
        _view.reset();
        events = Events{};
        // The address and session always override whatever the caller put in config.
        config.initialUrl = url;
        config.profileSession = _session;
        _view = std::make_unique<WebView>(config);
        _view->loadStarted.connect(
            [this](auto uri) { events.started.push_back(uri.value_or("")); });
        _view->loadFinished.connect(
            [this](auto uri) { events.finished.push_back(uri.value_or("")); });
        _view->loadFailed.connect([this](LoadError error) { events.errors.push_back(error); });
        // The decision is recorded and returned, so the recorded list is exactly what the engine
        // was told.
        _view->navigationRequested.connect([this](std::string uri) {
            bool allowed = isNavigationAllowed(uri);
            events.navigations.emplace_back(uri, allowed);
            return allowed;
        });
        _view->downloadRequested.connect(
            [this](std::string uri) { events.downloads.push_back(uri); });
        _view->permissionRequested.connect(
            [this](auto request) { events.permissions.push_back(std::move(request)); });
        gtk_window_set_child(_window, _view->widget());
        // start runs only after the widget is in the window and every handler is connected, so the
        // first load's signals are recorded.
        _view->start();
        return *_view;
    }

    // The Cookie header of the last request for `path` (the engine also asks for icons).
    std::string cookieSentFor(const std::string& path) const {
        // The sentinel tells a path that was never requested apart from one requested without
        // cookies, which gives an empty string.
        std::string cookie = "<not requested>";
        for (const auto& request : site.requests()) {
            // Later requests overwrite earlier ones, so the last request for the path wins.
            if (request.path == path) {
                cookie = request.cookie;
            }
        }
        return cookie;
    }

    bool waitForFinished(size_t count = 1) {
        // count is a total, not a number of new finishes.
        return test::iterateUntil([&] { return events.finished.size() >= count; }, 60s);
    }

    // Loads through the engine directly, so the test can check what the view reports for loads it
    // did not start itself.
    void load(const std::string& url) { webkit_web_view_load_uri(_view->engine(), url.c_str()); }

    std::string evaluate(const std::string& script) {
        return test::runTask(_view->runScript(script)).value_or("<none>");
    }

    test::SiteServer site;
    Events events;
    // Defaults to the program-wide session, so cookies stored by one view are sent by later
    // regular views.
    WebKitNetworkSession* _session = test::sharedProfile().session.get();
    // A second session over the shared folders, as after a restart; outlives the views.
    GObjectPtr<WebKitNetworkSession> _restarted;
    GtkWindow* _window = nullptr;
    std::unique_ptr<WebView> _view;
};

TEST_F(WebViewTest, ReportsLoadAndReadsTheTitleAsTheDocumentHasIt) {
    const struct {
        const char* path;
        std::optional<std::string> title;
    } cases[] = {
        {"/titled.html", "Titled Page"},
        {"/untitled.html", std::nullopt},
        {"/empty-title.html", ""},
    };
    // The first page is opened on its own, so each case is a load into a view that already exists.
    auto& view = open(site.url("/titled.html"));
    ASSERT_TRUE(waitForFinished());
    for (const auto& c : cases) {
        size_t finishedBefore = events.finished.size();
        load(site.url(c.path));
        // Waiting for one more finish than before makes each case check its own load.
        ASSERT_TRUE(waitForFinished(finishedBefore + 1)) << c.path;
        EXPECT_EQ(events.finished.back(), site.url(c.path));
        EXPECT_EQ(events.started.back(), site.url(c.path));
        // A page with no title gives nullopt, while an empty title element gives an empty string.
        EXPECT_EQ(test::runTask(view.pageTitle()), c.title) << c.path;
    }
    EXPECT_TRUE(events.errors.empty());
}

TEST_F(WebViewTest, StartsAfterTheBackForwardListItWasMadeWithWhenTheEngineCanReadIt) {
    const std::string first = site.url("/titled.html");
    const std::string second = site.url("/other.html");
    const std::string third = site.url("/untitled.html");
    open(first);
    ASSERT_TRUE(waitForFinished());
    load(second);
    ASSERT_TRUE(waitForFinished(2));
    // The list is captured while second is current, with first behind it.
    auto list = std::make_shared<const std::string>(BackForwardSession::capture(_view->engine()));

    const struct {
        std::shared_ptr<const std::string> list;
        std::string url;
        std::vector<std::string> expected;
    } cases[] = {
        // The list's current entry is the address: that entry opens.
        {list, second, {first, second}},
        // The tab's address moved on after the list was taken: it loads after the list.
        {list, third, {first, second, third}},
        // Another engine version's list, or a damaged one: the address alone.
        {std::make_shared<const std::string>("bm90IGEgc2Vzc2lvbiBzdGF0ZQ=="), second, {second}},
        {std::make_shared<const std::string>("%%%"), second, {second}},
    };
    for (const auto& c : cases) {
        // Every case replaces the config, so only the list and the address differ from a default
        // view.
        WebView& view = open(c.url, WebViewConfig{.backForwardList = c.list});
        ASSERT_TRUE(waitForFinished()) << c.url;
        EXPECT_EQ(events.finished.back(), c.url);
        // The current entry and those before it, oldest first.
        std::vector<std::string> entries;
        WebKitBackForwardList* engineList = webkit_web_view_get_back_forward_list(view.engine());
        // Walks from the current item at index 0 through negative indices until the engine returns
        // null, inserting each at the front so the oldest comes first.
        for (int i = 0; auto* item = webkit_back_forward_list_get_nth_item(engineList, i); --i) {
            entries.insert(entries.begin(), webkit_back_forward_list_item_get_uri(item));
        }
        EXPECT_EQ(entries, c.expected) << c.url;
    }
}

TEST_F(WebViewTest, FollowsOnlyWebLinksInEveryFrame) {
    open(site.url("/links.html"));
    ASSERT_TRUE(waitForFinished());
    // One at a time: a refusal that arrives while a later navigation runs could stop it.
    for (const char* link : {"mail", "tel", "web"}) {
        // The number of decisions before this click, so the wait is for this link's own decision.
        size_t decided = events.navigations.size();
        evaluate(std::string("document.getElementById('") + link + "').click()");
        ASSERT_TRUE(test::iterateUntil([&] { return events.navigations.size() > decided; }, 60s));
    }
    // Only the web link leads to a second finished page.
    ASSERT_TRUE(test::iterateUntil([&] { return events.finished.size() == 2; }, 60s));

    EXPECT_EQ(events.finished.back(), site.url("/titled.html"));
    // The page itself and a data: frame inside it are decided as well, and the frame is refused.
    std::vector<std::pair<std::string, bool>> expected = {
        {site.url("/links.html"), true},       {"data:text/html,<p>data frame</p>", false},
        {"mailto:someone@example.com", false}, {"tel:+441234567890", false},
        {site.url("/titled.html"), true},
    };
    EXPECT_EQ(events.navigations, expected);
    EXPECT_TRUE(events.errors.empty());
}

TEST_F(WebViewTest, RefusedConnectionIsALoadErrorNotAFinishedPage) {
    std::vector<std::string> logLines;
    // Captures the program's messages at MESSAGE level in the Quillfern domain while the failing
    // load runs.
    guint handler = g_log_set_handler(
        "Quillfern", G_LOG_LEVEL_MESSAGE,
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer lines) {
            static_cast<std::vector<std::string>*>(lines)->push_back(message);
        },
        &logLines);
    auto url = test::closedPortUrl();
    open(url);
    ASSERT_TRUE(test::iterateUntil([&] { return !events.errors.empty(); }, 60s));
    // The handler is removed as soon as an error has arrived.
    g_log_remove_handler("Quillfern", handler);

    EXPECT_EQ(events.errors.front().category, "CONNECT");
    // Exactly one message is logged, made from the error's category and description.
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines.front(),
              "Browser WebView load error: CONNECT " + events.errors.front().description);
    // The failed load still reported its start.
    EXPECT_EQ(events.started, std::vector<std::string>{url});
    // The engine still ends the failed load, and it may show its error page; neither is a
    // page that arrived.
    load(site.url("/titled.html"));
    ASSERT_TRUE(waitForFinished());
    // Only the later page is in finished, so the failed load was never counted as a page that
    // arrived.
    EXPECT_EQ(events.finished, std::vector<std::string>{site.url("/titled.html")});
}

TEST_F(WebViewTest, ReportsDownloadsInsteadOfSavingThem) {
    open(site.url("/downloads.html"));
    ASSERT_TRUE(waitForFinished());
    // An attachment, and a type the engine cannot show.
    size_t requested = 0;
    // Each click waits until its own download has been reported before the next one runs.
    for (const char* link : {"attachment", "binary"}) {
        ++requested;
        evaluate(std::string("document.getElementById('") + link + "').click()");
        ASSERT_TRUE(test::iterateUntil([&] { return events.downloads.size() == requested; }, 60s))
            << link;
    }
    EXPECT_EQ(events.downloads, (std::vector{site.url("/download"), site.url("/binary")}));
    // Neither download finished as a page; only the links page did.
    EXPECT_EQ(events.finished, std::vector{site.url("/downloads.html")});
}

TEST_F(WebViewTest, PrivateViewSharesNoCookiesWithTheProfile) {
    // The site's /cookie page stores the visited=yes cookie that is checked at the end.
    open(site.url("/cookie"));
    ASSERT_TRUE(waitForFinished());
    open(site.url("/titled.html"), {.isPrivate = true});
    ASSERT_TRUE(waitForFinished());
    // The private view sends no Cookie header, although the profile already holds the cookie.
    EXPECT_EQ(cookieSentFor("/titled.html"), "");

    // This cookie is set inside the private view and must not reach a later private view.
    load(site.url("/cookie"));
    ASSERT_TRUE(waitForFinished(2));
    open(site.url("/other.html"), {.isPrivate = true});
    ASSERT_TRUE(waitForFinished());
    EXPECT_EQ(cookieSentFor("/other.html"), "") << "a private view's cookie outlived it";

    open(site.url("/untitled.html"));
    ASSERT_TRUE(waitForFinished());
    // The regular profile still sends the cookie from the first load.
    EXPECT_EQ(cookieSentFor("/untitled.html"), "visited=yes");
}

TEST_F(WebViewTest, CookiesOutliveTheSessionThatStoredThem) {
    open(site.url("/cookie"));
    ASSERT_TRUE(waitForFinished());
    // The view on the shared session is destroyed before the second session opens.
    _view.reset();

    // As after a restart: a new session over the same profile folders.
    const auto& folder = test::sharedProfile().folder.path();
    _restarted = openProfileSession(folder / "data", folder / "cache");
    // open takes _session, so the next view runs on the new session.
    _session = _restarted.get();
    open(site.url("/untitled.html"));
    ASSERT_TRUE(waitForFinished());
    EXPECT_EQ(cookieSentFor("/untitled.html"), "visited=yes");
}

TEST_F(WebViewTest, DesktopSiteSendsTheDesktopAgent) {
    open(site.url("/titled.html"), {.desktopSite = true});
    ASSERT_TRUE(waitForFinished());
    // The agent comes back as a JSON string, hence the added quotes.
    EXPECT_EQ(evaluate("navigator.userAgent"), std::string("\"") + kDesktopUserAgent + "\"");

    open(site.url("/titled.html"));
    ASSERT_TRUE(waitForFinished());
    // Without desktopSite, the desktop agent is not what the page sees.
    EXPECT_NE(evaluate("navigator.userAgent"), std::string("\"") + kDesktopUserAgent + "\"");
}

TEST_F(WebViewTest, RunScriptGivesJsonOrNoneAndThrowsOnFailure) {
    open(site.url("/titled.html"));
    ASSERT_TRUE(waitForFinished());
    // The engine rebuilds the value in this process and does not keep the members' order.
    EXPECT_EQ(nlohmann::json::parse(evaluate("({a: [1, 'x'], b: null})")),
              nlohmann::json::parse(R"({"a":[1,"x"],"b":null})"));
    EXPECT_EQ(evaluate("document.title"), R"("Titled Page")");
    // A script whose value is undefined gives no result.
    EXPECT_EQ(evaluate("undefined"), "<none>");
    EXPECT_THROW(evaluate("throw new Error('broken')"), WebViewError);
}

TEST_F(WebViewTest, CameraRequestWaitsForTheAnswerForTheWholeRequest) {
    for (bool allow : {true, false}) {
        auto& view = open(site.url("/camera.html"));
        // Mock capture devices are switched on before the page finishes, so askForCamera finds a
        // camera without any hardware.
        webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view.engine()),
                                                        TRUE);
        ASSERT_TRUE(waitForFinished());
        evaluate("askForCamera()");
        ASSERT_TRUE(test::iterateUntil([&] { return !events.permissions.empty(); }, 60s));
        auto& request = *events.permissions.front();
        // The origin is the site's address with an empty path.
        EXPECT_EQ(request.origin(), site.url(""));
        EXPECT_EQ(request.resources(), std::vector<std::string>{"CAMERA_AND_MICROPHONE"});
        // The page waits while the request is unanswered, and the answer decides what it writes
        // into its title.
        request.answer(allow);
        std::string expected = allow ? "\"granted 2\"" : "\"denied NotAllowedError\"";
        // The title is polled because the page sets it only after the answer reaches it.
        EXPECT_TRUE(test::iterateUntil([&] { return evaluate("document.title") == expected; }, 30s))
            << evaluate("document.title");
    }
}

}  // namespace
}  // namespace quillfern
