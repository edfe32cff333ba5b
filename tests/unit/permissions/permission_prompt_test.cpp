/*
 * Tests PermissionPrompt in two ways. With scripted dialogs, it checks the request's wording and
 * that only the filled button grants. With the window's real dialogs, loopback pages request the
 * engine's mock camera and microphone. The fixture wires a session, window layers, dialogs and the
 * prompt; each WebView's permission requests go to the prompt through a spawned coroutine. `shown`
 * records each dialog as it appears, so a test can press its buttons or dismiss it.
 */
#include "content/permission_prompt.h"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <memory>

#include "async/spawn.h"
#include "content/web_view.h"
#include "support/gtk_test_init.h"
#include "support/run_task.h"
#include "support/scripted_dialogs.h"
#include "support/site_server.h"
#include "support/temp_dir.h"
#include "ui/dialog_layer.h"
#include "ui/window_dialogs.h"
#include "ui/window_layers.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;

// Wrapping keys in angle brackets lets assertions see which text key was used.
std::string translate(std::string_view key) {
    return "<" + std::string(key) + ">";
}

// A missing answer (std::nullopt) stands for a dismissed dialog and denies, like the plain button.
TEST(PermissionPrompt, AsksWithTheOriginAndEveryResourceAndGrantsOnlyOnAllow) {
    test::ScriptedDialogs dialogs;
    PermissionPrompt prompt(dialogs, translate);
    struct Case {
        std::optional<DialogAnswer> answer;
        bool granted;
    } cases[] = {
        {DialogAnswer{.button = DialogButton::filled}, true},
        {DialogAnswer{.button = DialogButton::plain}, false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        dialogs.answer = c.answer;
        EXPECT_EQ(test::runTask(prompt.ask("https://example.com:8443", {"CAMERA", "MICROPHONE"})),
                  c.granted);
    }
    // Each ask shows a dialog, three in all. The first is checked as typical.
    ASSERT_EQ(dialogs.asked.size(), 3u);
    const auto& request = dialogs.asked.front();
    EXPECT_EQ(request.title, "<ui_website_permission>");
    // The body is the origin on one line, then the resources joined by ", ".
    EXPECT_EQ(request.body, "https://example.com:8443\nCAMERA, MICROPHONE");
    EXPECT_FALSE(request.field);
    EXPECT_EQ(request.plainButton, "<ui_deny>");
    EXPECT_EQ(request.filledButton, "<ui_allow>");
}

// Pages of the loopback site asking for camera and microphone (the engine's mock devices) in
// a window whose dialogs are the real ones.
class PermissionDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::initGtkOnce(); }

    void SetUp() override {
        auto data = (_profile.path() / "data").string();
        auto cache = (_profile.path() / "cache").string();
        _session = GObjectPtr<WebKitNetworkSession>::adopt(
            webkit_network_session_new(data.c_str(), cache.c_str()));
        _window = std::make_unique<Gtk::Window>();
        // The layers sit over `_base`, which will hold the web views, so dialogs appear above the
        // pages.
        _layers = std::make_unique<WindowLayers>(_base);
        _dialogs = std::make_unique<WindowDialogs>(*_layers);
        _prompt = std::make_unique<PermissionPrompt>(*_dialogs, translate);
        _dialogs->shown.connect([this](DialogLayer& dialog) { shown.push_back(&dialog); });
        _window->set_child(*_layers);
        _window->set_default_size(800, 600);
        _window->present();
    }
    // Views go before the window that holds their widgets.
    void TearDown() override {
        _views.clear();
        _window.reset();
    }

    // A page that waits for `askForCamera()`; its requests go to the prompt.
    WebView& openCameraPage() {
        auto view = std::make_unique<WebView>(WebViewConfig{.initialUrl = site.url("/camera.html"),
                                                            .profileSession = _session.get()});
        webkit_settings_set_enable_mock_capture_devices(
            webkit_web_view_get_settings(view->engine()), TRUE);
        bool finished = false;
        view->loadFinished.connect([&](auto) { finished = true; });
        view->navigationRequested.connect([](const std::string&) { return true; });
        // The coroutine owns the shared request until the prompt answers, so the signal handler
        // returns at once while the dialog stays open.
        view->permissionRequested.connect([this](std::shared_ptr<PermissionRequest> request) {
            spawn(
                [](std::shared_ptr<PermissionRequest> asked,
                   PermissionPrompt& prompt) -> Task<void> {
                    asked->answer(co_await prompt.askPermission(*asked));
                }(std::move(request), *_prompt),
                "answering a permission request");
        });
        gtk_widget_set_size_request(view->widget(), 300, 300);
        _base.append(*Glib::wrap(view->widget()));
        view->start();
        // The page must finish loading before askForCamera can call its script.
        EXPECT_TRUE(test::iterateUntil([&] { return finished; }, 60s));
        _views.push_back(std::move(view));
        return *_views.back();
    }
    std::string title(WebView& view) {
        return test::runTask(view.runScript("document.title")).value_or("<none>");
    }
    void askForCamera(WebView& view) { test::runTask(view.runScript("askForCamera()")); }
    bool titleBecomes(WebView& view, const std::string& expected) {
        return test::iterateUntil([&] { return title(view) == expected; }, 30s);
    }

    // These are JSON-encoded titles, hence the escaped quotes.
    static constexpr const char* kGranted = "\"granted 2\"";
    static constexpr const char* kDenied = "\"denied NotAllowedError\"";

    test::TempDir _profile;
    test::SiteServer site;
    GObjectPtr<WebKitNetworkSession> _session;
    Gtk::Box _base;
    std::unique_ptr<Gtk::Window> _window;
    std::unique_ptr<WindowLayers> _layers;
    std::unique_ptr<WindowDialogs> _dialogs;
    std::unique_ptr<PermissionPrompt> _prompt;
    std::vector<std::unique_ptr<WebView>> _views;
    std::vector<DialogLayer*> shown;
};

TEST_F(PermissionDialogTest, AllowGrantsDenyAndDismissalDenyTheWholeRequest) {
    struct Case {
        const char* name;
        std::function<void(DialogLayer&)> act;
        const char* title;
    } cases[] = {
        {"allow", [](DialogLayer& d) { d.filledButton().activate(); }, kGranted},
        {"deny", [](DialogLayer& d) { d.plainButton()->activate(); }, kDenied},
        {"escape or a click outside", [](DialogLayer& d) { d.dismiss(); }, kDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing `shown` makes index 0 this case's dialog. Each case opens a fresh page.
        shown.clear();
        auto& page = openCameraPage();
        askForCamera(page);
        ASSERT_TRUE(test::iterateUntil([&] { return shown.size() == 1; }, 60s));
        EXPECT_EQ(shown.front()->title().get_text().raw(), "<ui_website_permission>");
        c.act(*shown.front());
        EXPECT_TRUE(titleBecomes(page, c.title)) << title(page);
    }
}

TEST_F(PermissionDialogTest, TwoRequestsGetTwoDialogsEachAnsweringItsOwn) {
    auto& first = openCameraPage();
    auto& second = openCameraPage();
    askForCamera(first);
    ASSERT_TRUE(test::iterateUntil([&] { return shown.size() == 1; }, 60s));
    askForCamera(second);
    ASSERT_TRUE(test::iterateUntil([&] { return shown.size() == 2; }, 60s));
    // The second dialog is on top; answering it leaves the first one open.
    EXPECT_EQ(_layers->top(), shown[1]);
    shown[1]->filledButton().activate();
    EXPECT_TRUE(titleBecomes(second, kGranted)) << title(second);
    // The first page still has its waiting title while its dialog is open.
    EXPECT_EQ(title(first), "\"Camera\"");
    shown[0]->plainButton()->activate();
    EXPECT_TRUE(titleBecomes(first, kDenied)) << title(first);
}

}  // namespace
}  // namespace quillfern
