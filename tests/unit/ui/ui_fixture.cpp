/*
 * Prepares each UI test. GTK starts once per suite, and each test gets a fresh window state over
 * the fixture's in-memory services with the marking text lookup. Windows are built on demand, and
 * pending main-loop work is run whenever one is torn down.
 */
#include "ui_fixture.h"

#include <adwaita.h>
#include <gtkmm/init.h>

#include "support/gtk_test_init.h"
#include "support/run_task.h"

namespace quillfern::test {

void UiFixture::SetUpTestSuite() {
    initGtkOnce();
}

void UiFixture::SetUp() {
    state = std::make_unique<BrowserHomeState>(HomeServices{
        .preferences = preferences, .secureStore = secureStore, .clock = clock, .random = random});
    state->setEnvironment(HomeEnvironment{.t = &UiFixture::t, .language = "en"});
}

void UiFixture::TearDown() {
    // The window goes first, then drain, so idle callbacks queued by its destruction run before
    // the next test.
    window.reset();
    drain();
}

void UiFixture::showWindow(int width, int height) {
    // Drops any earlier window and lets its clean-up run before the new one is built.
    window.reset();
    drain();
    window = std::make_unique<Gtk::Window>();
    home = Gtk::make_managed<BrowserHome>(
        *state,
        [this]() -> GtkWidget* {
            return state->tab().url.empty() ? nullptr : GTK_WIDGET(webView.gobj());
        },
        siteIcons);
    window->set_child(*home);
    window->set_default_size(width, height);
    window->present();
    ASSERT_TRUE(settle([&] { return home->get_width() == width && home->get_mapped(); }))
        << "window is " << home->get_width() << " wide";
    drain();
}

void UiFixture::drain() {
    // Each turn dispatches pending sources without blocking. The 50-turn cap keeps a source that
    // keeps rescheduling itself from hanging the test.
    for (int turn = 0; turn < 50 && g_main_context_iteration(nullptr, FALSE); ++turn) {
    }
}

// Pre-order, depth first: the root comes before its children, and the children go first to last.
void UiFixture::collect(Gtk::Widget& root, const std::function<void(Gtk::Widget&)>& visit) {
    visit(root);
    for (auto* child = root.get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
        collect(*child, visit);
    }
}

}  // namespace quillfern::test
