// A private tab on the real engine and a real profile (its network session with the cookie
// file and HTTP cache, the icon database, the SQLite preference file): pages that set cookies,
// fill local storage, have an icon and send cacheable answers leave nothing in the profile's data
// or cache folders, and nothing in the history. The same pages in a normal tab do reach the disk,
// which shows the search would find them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "async/g_error_ptr.h"
#include "content/page_host.h"
#include "content/profile_session.h"
#include "platform/profile_paths.h"
#include "platform/sqlite_preference_store.h"
#include "platform/system_clock.h"
#include "platform/system_random_source.h"
#include "support/file_search.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "support/site_server.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using test::filesHolding;

// A marker no earlier run and no other page can have written.
std::string uniqueMarker(const char* kind) {
    std::random_device random;
    return std::string("qf") + kind + std::to_string(random()) + std::to_string(random());
}

// Loopback pages that leave every kind of trace a page can leave, named by the marker in their
// path: /page/<marker> sets a cookie in its answer and another from script, writes local
// storage, loads /style/<marker>.css and has the icon /icon/<marker>-icon.png; the answers may
// be cached for an hour. The page's
// title becomes "stored" once its script has run.
class TracingSite {
  public:
    TracingSite() : _server(GObjectPtr<SoupServer>::adopt(soup_server_new(nullptr, nullptr))) {
        soup_server_add_handler(_server.get(), nullptr, &TracingSite::onRequest, nullptr, nullptr);
        GErrorPtr error;
        if (!soup_server_listen_local(_server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY,
                                      error.out())) {
            throw std::runtime_error(error->message);
        }
        GSList* uris = soup_server_get_uris(_server.get());
        _port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }

    std::string pageFor(const std::string& marker) const {
        return "http://127.0.0.1:" + std::to_string(_port) + "/page/" + marker;
    }

  private:
    static void onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                          gpointer) {
        const std::string_view at(path);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_append(headers, "Cache-Control", "public, max-age=3600");
        std::string body;
        const char* type = "text/html";
        if (at.starts_with("/page/")) {
            const std::string marker(at.substr(6));
            soup_message_headers_append(headers, "Set-Cookie",
                                        (marker + "=answer; Max-Age=3600; Path=/").c_str());
            body =
                "<!doctype html><html><head><title>loading</title>"
                "<link rel=stylesheet href=\"/style/" +
                marker + ".css\"><link rel=icon href=\"/icon/" + marker +
                "-icon.png\"></head><body><p>page</p><script>"
                "localStorage.setItem('" +
                marker + "-key', '" + marker +
                "-value');"
                "document.cookie = '" +
                marker +
                "-script=yes; max-age=3600; path=/';"
                "document.title = 'stored';"
                "</script></body></html>";
        } else if (at.starts_with("/icon/")) {
            type = "image/png";
            body = test::siteIconPng();
        } else if (at.starts_with("/style/")) {
            type = "text/css";
            body = "body { margin: 1px; } /* " + std::string(at) + " */";
        } else {
            soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
            return;
        }
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, body.data(), body.size());
    }

    GObjectPtr<SoupServer> _server;
    int _port = 0;
};

class PrivateBrowsingTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { gtk_init(); }

    void SetUp() override {
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_present(window);
        // As at start-up: the (empty) store is taken over before anything is stored.
        test::runTask(state.restore());
        host->viewDropped.connect([this] { gtk_window_set_child(window, nullptr); });
        state.changed.connect([this] { showPage(); });
    }
    void TearDown() override { closeWindow(); }

    void showPage() {
        if (!host) {
            return;
        }
        WebView* view = host->currentView();
        GtkWidget* widget = view != nullptr ? view->widget() : nullptr;
        if (gtk_window_get_child(window) != widget) {
            gtk_window_set_child(window, widget);
        }
    }

    // Opens `url` in the current tab and waits until its script has run.
    void open(const std::string& url) {
        test::runTask(state.navigate(url));
        ASSERT_TRUE(test::iterateUntil([&] { return !state.loading; }, 60s)) << url;
        ASSERT_EQ(state.tab().title, "stored") << url;
    }

    // Closes every view and the profile's session, as quitting does.
    void closeWindow() {
        if (window != nullptr) {
            gtk_window_set_child(window, nullptr);
            host.reset();
            session.reset();
            gtk_window_destroy(window);
            window = nullptr;
        }
    }

    test::TempDir profile;
    ProfilePaths paths = ProfilePaths::inDirectory(profile.path());
    std::unique_ptr<SqlitePreferenceStore> preferences =
        SqlitePreferenceStore::open(paths.preferenceFile());
    test::MemorySecureStore secureStore;
    SystemClock clock;
    SystemRandomSource random;
    BrowserHomeState state{HomeServices{
        .preferences = *preferences, .secureStore = secureStore, .clock = clock, .random = random}};
    GObjectPtr<WebKitNetworkSession> session = openProfileSession(paths.data, paths.cache);
    std::unique_ptr<PageHost> host = std::make_unique<PageHost>(state, session.get());
    GtkWindow* window = nullptr;
    TracingSite site;
};

TEST_F(PrivateBrowsingTest, PrivatePagesLeaveNoTraceInTheProfileOrTheHistory) {
    const std::string privateMarker = uniqueMarker("private");
    const std::string normalMarker = uniqueMarker("normal");

    state.newTab(true);
    open(site.pageFor(privateMarker));
    // The same kind of page in a normal tab, for comparison.
    state.selectTab(state.tabList().tabs().front().id);
    open(site.pageFor(normalMarker));
    // Cookies of a normal tab go to the profile's cookie file; by the time this one is there
    // the engine has written what it writes of a page.
    ASSERT_TRUE(
        test::iterateUntil([&] { return !filesHolding(paths.data, normalMarker).empty(); }, 30s))
        << "the normal tab's cookie never reached the profile, so the search proves nothing";
    ASSERT_TRUE(test::iterateUntil(
        [&] { return !filesHolding(paths.data, normalMarker + "-icon").empty(); }, 30s))
        << "the normal tab's icon never reached the profile, so the search proves nothing";
    test::runTask(state.persist());
    closeWindow();

    for (const auto& dir : {paths.data, paths.cache}) {
        EXPECT_EQ(filesHolding(dir, privateMarker), std::vector<std::filesystem::path>{}) << dir;
    }
    std::vector<std::string> history;
    for (const Entry& entry : state.history) {
        history.push_back(entry.value("url"));
    }
    EXPECT_EQ(history, std::vector{site.pageFor(normalMarker)});
}

}  // namespace
}  // namespace quillfern
