/*
 * Sets up a presented 1000 by 800 window holding a BrowserHome over memory stores, a manual clock
 * and a counting random source, with every text shown as its key. _gtk runs test::initGtkOnce
 * before any widget member is built, and the stores are built before the state that refers to
 * them.
 */
#pragma once

#include <gtkmm/window.h>

#include <string>
#include <string_view>

#include "content/site_icons.h"
#include "core/browser_home_state.h"
#include "support/counting_random_source.h"
#include "support/gtk_test_init.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "support/memory_secure_store.h"
#include "ui/browser_home.h"

namespace quillfern::bench {

// The browser window of 1000 by 800 on the bench's display, over stores in memory, without a
// web view; texts show as their keys.
struct BenchWindow {
    BenchWindow() {
        state.setEnvironment(HomeEnvironment{
            .t = [](std::string_view key) { return std::string(key); }, .language = "en"});
        // The page-widget callback returns null, so the window holds no web view.
        home = Gtk::make_managed<BrowserHome>(
            state, []() -> GtkWidget* { return nullptr; }, &icons);
        window.set_child(*home);
        window.set_default_size(1000, 800);
        window.present();
    }

    bool _gtk = (test::initGtkOnce(), true);
    test::MemoryPreferenceStore preferences;
    test::MemorySecureStore secureStore;
    test::ManualClock clock;
    test::CountingRandomSource random;
    BrowserHomeState state{HomeServices{
        .preferences = preferences, .secureStore = secureStore, .clock = clock, .random = random}};
    SiteIcons icons{nullptr};
    Gtk::Window window;
    BrowserHome* home = nullptr;
};

}  // namespace quillfern::bench
