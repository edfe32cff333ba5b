/*
 * Builds the browser window for web-page tests: a profile session, site icons, a page host, the
 * home widget and its menu. SetUp presents the window and waits until it is mapped, and TearDown
 * releases these pieces in turn and drains the main loop. open, waitForLoad and evaluate drive the
 * page synchronously through runTask. pdfText and controllerNamed are standalone helpers for
 * tests.
 */
#include "web_page_fixture.h"

#include <adwaita.h>
#include <gtkmm/init.h>

#include "content/profile_session.h"
#include "support/gtk_test_init.h"
#include "support/run_task.h"

namespace quillfern::test {

using namespace std::chrono_literals;

// The text pdftotext reads from the PDF at `path`, or "" when it cannot read it.
std::string pdfText(const std::filesystem::path& path) {
    // The "-" argument makes pdftotext write the text to its standard output.
    const char* argv[] = {"pdftotext", path.c_str(), "-", nullptr};
    gchar* out = nullptr;
    gint status = 0;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                      nullptr, &out, nullptr, &status, nullptr)) {
        return "";
    }
    std::string text = out != nullptr ? out : "";
    g_free(out);
    // Text is returned only when pdftotext exited normally with status zero.
    return g_spawn_check_wait_status(status, nullptr) ? text : "";
}

void WebPageFixture::SetUpTestSuite() {
    initGtkOnce();
}

void WebPageFixture::SetUp() {
    state.setEnvironment(HomeEnvironment{.t = &WebPageFixture::t, .language = "en"});
    _session = openProfileSession(profile.path() / "data", profile.path() / "cache");
    _siteIcons = std::make_unique<SiteIcons>(_session.get());
    _host = std::make_unique<PageHost>(state, _session.get());
    _window = std::make_unique<Gtk::Window>();
    home = Gtk::make_managed<BrowserHome>(
        state,
        [this]() -> GtkWidget* {
            WebView* view = _host->currentView();
            return view != nullptr ? view->widget() : nullptr;
        },
        _siteIcons.get());
    // When the host drops its view, the page area is emptied.
    _host->viewDropped.connect([this] { home->pageArea().showPage(nullptr); });
    menu = std::make_unique<HomeMenu>(
        *home, HomeMenuServices{.documents = documents, .clock = clock, .random = random});
    _window->set_child(*home);
    _window->set_default_size(900, 700);
    _window->present();
    // Tests act on the window only once it is mapped.
    ASSERT_TRUE(iterateUntil([&] { return home->get_mapped(); }, 10s));
}

void WebPageFixture::TearDown() {
    // The menu refers to `home`, which lives inside the window, so it goes first. The host and
    // icons go after the window that showed their views.
    menu.reset();
    _window.reset();
    _host.reset();
    _siteIcons.reset();
    // Runs at most 100 non-blocking turns, stopping early once nothing is pending, so work queued
    // by the destroyed widgets runs before the next test.
    for (int turn = 0; turn < 100 && g_main_context_iteration(nullptr, FALSE); ++turn) {
    }
}

void WebPageFixture::open(std::string_view path) {
    runTask(state.navigate(site.url(path)));
    waitForLoad();
}

void WebPageFixture::waitForLoad() {
    ASSERT_TRUE(iterateUntil([&] { return !state.loading; }, 60s)) << state.tab().url;
}

std::optional<std::string> WebPageFixture::evaluate(std::string script) {
    return runTask(state.webController->runScript(std::move(script)));
}

GtkEventController* controllerNamed(Gtk::Widget& widget, const char* name) {
    GListModel* controllers = gtk_widget_observe_controllers(widget.gobj());
    GtkEventController* found = nullptr;
    // The loop stops at the first controller whose name matches.
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && found == nullptr; ++i) {
        auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
        if (g_strcmp0(gtk_event_controller_get_name(controller), name) == 0) {
            found = controller;
        }
        // g_list_model_get_item gives a new reference, dropped here. The returned pointer stays
        // valid because the widget keeps its controllers.
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

}  // namespace quillfern::test
