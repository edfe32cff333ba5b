/*
 * Drives a WebKitController over a live WebView that is shown in a GTK window and loaded from a
 * local test site. It checks history moves, the user agent for each content mode, PDF export,
 * find-all, and calls made after the view is gone. Each fixture setup waits for the first page to
 * finish before it makes the controller. Finished loads are counted in _finished, so later waits
 * name an absolute count. Controller calls return tasks that test::runTask drives to completion.
 */
#include "content/web_kit_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/navigation_policy.h"
#include "content/user_agent.h"
#include "shared_profile.h"
#include "support/run_task.h"
#include "support/site_server.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;

class WebKitControllerTest : public ::testing::Test {
  protected:
    // GTK is initialised once for the suite, before any window or view is made.
    static void SetUpTestSuite() { gtk_init(); }

    void SetUp() override {
        _window = GTK_WINDOW(gtk_window_new());
        // The view loads and renders inside a window that has been presented.
        gtk_window_present(_window);
        _view = std::make_shared<WebView>(
            WebViewConfig{.initialUrl = site.url("/titled.html"),
                          .profileSession = test::sharedProfile().session.get()});
        // The browser's own navigation policy decides each navigation, and the handler's return
        // value allows or refuses it.
        _view->navigationRequested.connect(
            [](const std::string& uri) { return isNavigationAllowed(uri); });
        // Counts every finished load, including the initial one.
        _view->loadFinished.connect([this](auto) { ++_finished; });
        gtk_window_set_child(_window, _view->widget());
        _view->start();
        // The controller is made only after the initial page has finished, so every test starts
        // with exactly one finished load.
        ASSERT_TRUE(waitForLoads(1));
        // The last test expects empty results after _view is reset, so the controller must not
        // keep the view alive through this pointer.
        controller = std::make_unique<WebKitController>(_view);
    }
    void TearDown() override {
        // The widget is taken out of the window and the view released before the window is
        // destroyed.
        gtk_window_set_child(_window, nullptr);
        _view.reset();
        gtk_window_destroy(_window);
    }

    bool waitForLoads(int count) {
        // Runs the main loop until the count is reached, and returns false if 60 seconds pass
        // first.
        return test::iterateUntil([&] { return _finished >= count; }, 60s);
    }

    test::SiteServer site;
    GtkWindow* _window = nullptr;
    std::shared_ptr<WebView> _view;
    std::unique_ptr<WebKitController> controller;
    int _finished = 0;
};

TEST_F(WebKitControllerTest, LoadsAndMovesThroughTheViewsHistory) {
    // A fresh view holds only its initial entry, so there is nothing to go back to.
    EXPECT_FALSE(test::runTask(controller->canGoBack()));
    test::runTask(controller->loadUrl(site.url("/other.html")));
    // The initial load plus this one makes two.
    ASSERT_TRUE(waitForLoads(2));
    EXPECT_EQ(test::runTask(controller->title()), "Other Page");
    EXPECT_TRUE(test::runTask(controller->canGoBack()));

    test::runTask(controller->goBack());
    // Going back is a third finished load, and it lands on the initial page again.
    ASSERT_TRUE(waitForLoads(3));
    EXPECT_EQ(test::runTask(controller->title()), "Titled Page");
    EXPECT_TRUE(test::runTask(controller->canGoForward()));
}

TEST_F(WebKitControllerTest, ContentModeChangesTheAgentSitesSee) {
    const struct {
        ContentMode mode;
        std::string agent;
    } cases[] = {
        {ContentMode::mobile, kMobileUserAgent},
        {ContentMode::desktop, kDesktopUserAgent},
    };
    for (const auto& c : cases) {
        test::runTask(controller->setContentMode(c.mode));
        test::runTask(controller->reload());
        // The reload makes the page see the new agent, and the wait asks for one more load than
        // the current count.
        ASSERT_TRUE(waitForLoads(_finished + 1));
        // runScript gives JSON, so a string result comes back with its quotes.
        EXPECT_EQ(test::runTask(controller->runScript("navigator.userAgent")), '"' + c.agent + '"');
    }
    // The recommended mode is only required to use neither of the two fixed agent strings.
    test::runTask(controller->setContentMode(ContentMode::recommended));
    auto* settings = webkit_web_view_get_settings(_view->engine());
    EXPECT_STRNE(webkit_settings_get_user_agent(settings), kDesktopUserAgent);
    EXPECT_STRNE(webkit_settings_get_user_agent(settings), kMobileUserAgent);
}

TEST_F(WebKitControllerTest, CreatesAPdfOfThePage) {
    // Making a PDF gets a longer 60-second limit.
    auto pdf = test::runTask(controller->createPdf(), 60s);
    ASSERT_TRUE(pdf.has_value());
    ASSERT_GT(pdf->size(), 4u);
    // A PDF file starts with the four bytes %PDF.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pdf->data()), 4), "%PDF");
}

TEST_F(WebKitControllerTest, FindAllHighlightsTheMatches) {
    unsigned found = 0;
    // The found-text signal reports the match count, and the captureless lambda becomes a plain
    // function pointer through the unary plus.
    g_signal_connect(webkit_web_view_get_find_controller(_view->engine()), "found-text",
                     G_CALLBACK(+[](WebKitFindController*, guint count, gpointer out) {
                         *static_cast<unsigned*>(out) = count;
                     }),
                     &found);
    test::runTask(controller->findAll("PAGE"));
    ASSERT_TRUE(test::iterateUntil([&] { return found > 0; }, 30s));
    EXPECT_EQ(found, 2u);  // "A page with a title." and "Other page", case ignored
}

TEST_F(WebKitControllerTest, DoesNothingOnceTheViewIsGone) {
    // Detaching the widget and dropping the only shared owner leaves the controller with no view.
    gtk_window_set_child(_window, nullptr);
    _view.reset();
    EXPECT_EQ(test::runTask(controller->title()), std::nullopt);
    EXPECT_FALSE(test::runTask(controller->canGoBack()));
    EXPECT_EQ(test::runTask(controller->createPdf()), std::nullopt);
    // With no view, the load only has to complete.
    test::runTask(controller->loadUrl(site.url("/other.html")));
}

}  // namespace
}  // namespace quillfern
