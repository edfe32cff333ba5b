#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "async/spawn.h"
#include "content/basic_blockers.h"
#include "content/content_blocker.h"
#include "content/web_view.h"
#include "support/blocking_proxy.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::set<std::string> storedIdentifiers(const fs::path& store) {
    std::set<std::string> ids;
    if (!fs::exists(store)) {
        return ids;
    }
    for (const auto& entry : fs::directory_iterator(store)) {
        ids.insert(entry.path().filename().string());
    }
    return ids;
}

TEST(BasicBlockers, AreFourThirdPartyBlockRulesInTheEngineForm) {
    auto rules = nlohmann::json::parse(basicBlockers());
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[0], nlohmann::json::parse(R"({
        "trigger": {"url-filter": "^https?://([a-z0-9-]+\\.)*doubleclick\\.net/",
                    "url-filter-is-case-sensitive": false, "load-type": ["third-party"]},
        "action": {"type": "block"}})"));
    std::vector<std::string> filters;
    for (const auto& rule : rules) {
        filters.push_back(rule["trigger"]["url-filter"]);
        EXPECT_EQ(rule["trigger"]["load-type"], nlohmann::json::array({"third-party"}));
        EXPECT_EQ(rule["action"], nlohmann::json({{"type", "block"}}));
    }
    EXPECT_EQ(filters[1], R"(^https?://([a-z0-9-]+\.)*googlesyndication\.com/)");
    EXPECT_EQ(filters[2], R"(^https?://([a-z0-9-]+\.)*google-analytics\.com/)");
    EXPECT_EQ(filters[3], R"(^https?://([a-z0-9-]+\.)*adnxs\.com/)");
}

// A page of another site that loads from the networks' hosts and from look-alikes, and the
// proxy's log of what actually went out.
class ContentBlockingTest : public ::testing::Test {
  protected:
    static constexpr const char* kPage = "http://news.example/article.html";
    static constexpr const char* kNetworkPage = "http://doubleclick.net/home.html";

    static void SetUpTestSuite() { gtk_init(); }

    void SetUp() override {
        auto data = (_profile.path() / "data").string();
        auto cache = (_profile.path() / "cache").string();
        _session = GObjectPtr<WebKitNetworkSession>::adopt(
            webkit_network_session_new(data.c_str(), cache.c_str()));
        auto* proxySettings = webkit_network_proxy_settings_new(proxy.url().c_str(), nullptr);
        webkit_network_session_set_proxy_settings(_session.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                  proxySettings);
        webkit_network_proxy_settings_free(proxySettings);
        proxy.setPage(kPage, pageLoading(
                                 {
                                     "http://ad.doubleclick.net/sub.js",
                                     "http://doubleclick.net/bare.js",
                                     "https://stats.g.doubleclick.net/secure.js",
                                     "http://AD.DOUBLECLICK.NET/upper.js",
                                     "http://ad.doubleclick.net:8080/port.js",
                                     "http://notdoubleclick.net/lookalike.js",
                                     "http://doubleclick.net.evil.example/lookalike.js",
                                     "http://pagead2.googlesyndication.com/ads.js",
                                     "http://www.google-analytics.com/analytics.js",
                                     "http://ib.adnxs.com/ads.js",
                                     "http://cdn.news.example/own.js",
                                 },
                                 {
                                     "http://ad.doubleclick.net/pixel.gif",
                                     "http://secure.adnxs.com/pixel.gif",
                                     "http://myadnxs.com/pixel.gif",
                                 }));
        proxy.setPage(kNetworkPage, pageLoading({"http://ad.doubleclick.net/own.js"},
                                                {"http://www.doubleclick.net/own.gif"}));
        _window = GTK_WINDOW(gtk_window_new());
        gtk_window_present(_window);
    }
    void TearDown() override {
        gtk_window_set_child(_window, nullptr);
        _view.reset();
        gtk_window_destroy(_window);
    }

    static std::string pageLoading(const std::vector<std::string>& scripts,
                                   const std::vector<std::string>& images) {
        std::string html = "<!DOCTYPE html><html><head><script>window.loadedScripts = 0;</script>";
        for (const auto& script : scripts) {
            html += "<script src=\"" + script + "\"></script>";
        }
        html += "</head><body>";
        for (const auto& image : images) {
            html += "<img src=\"" + image + "\">";
        }
        return html + "</body></html>";
    }

    // Loads `address` in a new view (with the rules or without) and gives the proxy's log of
    // it, without the favicon requests, which the blocker does not concern.
    std::set<std::string> requestsLoading(const std::string& address,
                                          WebKitUserContentFilter* rules) {
        proxy.clearRequests();
        _view.reset();
        _view = std::make_unique<WebView>(WebViewConfig{
            .initialUrl = address, .profileSession = _session.get(), .contentFilter = rules});
        bool finished = false;
        _view->loadFinished.connect([&](auto) { finished = true; });
        _view->navigationRequested.connect([](const std::string&) { return true; });
        gtk_window_set_child(_window, _view->widget());
        _view->start();
        EXPECT_TRUE(test::iterateUntil([&] { return finished; }, 60s)) << address;
        std::set<std::string> requests;
        for (const auto& request : proxy.requests()) {
            if (request.find("favicon") == std::string::npos) {
                requests.insert(request);
            }
        }
        return requests;
    }

    ContentFilter compiledRules() {
        ContentBlocker blocker(_profile.path() / "filters");
        return test::runTask(blocker.rules(), 120s);
    }

    test::TempDir _profile;
    test::BlockingProxy proxy;
    GObjectPtr<WebKitNetworkSession> _session;
    GtkWindow* _window = nullptr;
    std::unique_ptr<WebView> _view;
};

TEST_F(ContentBlockingTest, BlocksTheNetworksWhenLoadedByAnotherSite) {
    auto rules = compiledRules();
    EXPECT_EQ(requestsLoading(kPage, rules.get()),
              (std::set<std::string>{
                  kPage,
                  "http://ad.doubleclick.net:8080/port.js",
                  "http://notdoubleclick.net/lookalike.js",
                  "http://doubleclick.net.evil.example/lookalike.js",
                  "http://cdn.news.example/own.js",
                  "http://myadnxs.com/pixel.gif",
              }));
}

TEST_F(ContentBlockingTest, WithoutTheRulesEveryRequestGoesOut) {
    EXPECT_EQ(requestsLoading(kPage, nullptr),
              (std::set<std::string>{
                  kPage,
                  "http://ad.doubleclick.net/sub.js",
                  "http://doubleclick.net/bare.js",
                  "CONNECT stats.g.doubleclick.net:443",
                  "http://ad.doubleclick.net/upper.js",
                  "http://ad.doubleclick.net:8080/port.js",
                  "http://notdoubleclick.net/lookalike.js",
                  "http://doubleclick.net.evil.example/lookalike.js",
                  "http://pagead2.googlesyndication.com/ads.js",
                  "http://www.google-analytics.com/analytics.js",
                  "http://ib.adnxs.com/ads.js",
                  "http://cdn.news.example/own.js",
                  "http://ad.doubleclick.net/pixel.gif",
                  "http://secure.adnxs.com/pixel.gif",
                  "http://myadnxs.com/pixel.gif",
              }));
}

TEST_F(ContentBlockingTest, TheNetworksOwnSiteIsNotBlocked) {
    auto rules = compiledRules();
    EXPECT_EQ(requestsLoading(kNetworkPage, rules.get()),
              (std::set<std::string>{kNetworkPage, "http://ad.doubleclick.net/own.js",
                                     "http://www.doubleclick.net/own.gif"}));
}

TEST_F(ContentBlockingTest, CompilesOncePerProfileAndReplacesStaleRules) {
    auto store = _profile.path() / "filters";
    {
        // Rules an earlier version left in the store.
        ContentBlocker blocker(store);
        auto* old = webkit_user_content_filter_store_new(store.c_str());
        std::string json = R"([{"trigger":{"url-filter":"old"},"action":{"type":"block"}}])";
        GBytes* bytes = g_bytes_new(json.data(), json.size());
        bool saved = false;
        webkit_user_content_filter_store_save(
            old, "basic-blockers-0000000000000000", bytes, nullptr,
            [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; },
            &saved);
        ASSERT_TRUE(test::iterateUntil([&] { return saved; }, 60s));
        g_bytes_unref(bytes);
        g_object_unref(old);
    }
    auto first = compiledRules();
    ASSERT_TRUE(first);
    EXPECT_STREQ(webkit_user_content_filter_get_identifier(first.get()),
                 ContentBlocker::identifier().c_str());
    // Removing the stale rules is the last step of the first call.
    auto files = storedIdentifiers(store);
    ASSERT_EQ(files.size(), 1u) << *files.begin();
    auto compiled = store / *files.begin();
    auto writtenAt = fs::last_write_time(compiled);

    // A later start loads what is stored: the stored file stays as it was.
    auto again = compiledRules();
    ASSERT_TRUE(again);
    EXPECT_EQ(storedIdentifiers(store), files);
    EXPECT_EQ(fs::last_write_time(compiled), writtenAt);
}

TEST_F(ContentBlockingTest, CallsMadeWhileCompilingShareOneResult) {
    ContentBlocker blocker(_profile.path() / "filters");
    EXPECT_EQ(blocker.ready(), nullptr);
    spawn(blocker.rules(), "preparing the content blockers");
    auto waited = test::runTask(blocker.rules(), 120s);
    EXPECT_EQ(waited.get(), blocker.ready());
    EXPECT_NE(blocker.ready(), nullptr);
}

}  // namespace
}  // namespace quillfern
