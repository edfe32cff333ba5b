#pragma once

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

#include "core/browser_home_state.h"
#include "support/counting_random_source.h"
#include "support/fake_web_controller.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "ui/browser_home.h"

namespace quillfern::test {

// A browser window on the test display over a real window state with in-memory services. Its
// text lookup marks every key ("ui_tabs" -> "T:ui_tabs"), so tests see that texts are looked
// up rather than written in. A tab with an address shows a stand-in for the web view.
class UiFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    static std::string t(std::string_view key) { return "T:" + std::string(key); }

    // Shows a fresh window of that size and waits until the window has laid itself out for it.
    void showWindow(int width, int height = 640);
    // Runs the main loop until `done`, for at most half a minute: a loaded machine may take
    // seconds for what takes milliseconds here.
    template <typename Done>
    bool settle(Done done) {
        return iterateUntil(done, std::chrono::seconds(30));
    }
    // Clicks a button at once; `activate` on a button only clicks it after its press animation.
    static void click(Gtk::Widget& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
    // Return in an entry, as the entry's text reports it; `activate` on an entry does nothing.
    static void pressReturn(Gtk::Widget& entry) { g_signal_emit_by_name(entry.gobj(), "activate"); }
    // Lets pending idle work (the window's layout switch, deferred clean-up) run.
    void drain();

    // Every widget of type W under `root`, in tree order.
    template <typename W>
    static std::vector<W*> find(Gtk::Widget& root) {
        std::vector<W*> found;
        collect(root, [&](Gtk::Widget& widget) {
            if (auto* typed = dynamic_cast<W*>(&widget)) {
                found.push_back(typed);
            }
        });
        return found;
    }
    static void collect(Gtk::Widget& root, const std::function<void(Gtk::Widget&)>& visit);

    MemoryPreferenceStore preferences;
    MemorySecureStore secureStore;
    ManualClock clock;
    CountingRandomSource random;
    std::unique_ptr<BrowserHomeState> state;
    std::shared_ptr<FakeWebController> controller = std::make_shared<FakeWebController>();
    std::unique_ptr<Gtk::Window> window;
    BrowserHome* home = nullptr;
    // The site icons the next window's rows show; none unless a test sets them.
    SiteIcons* siteIcons = nullptr;
    // Stands in for the web view that the page host would give a tab with an address.
    Gtk::Label webView{"web page"};
};

}  // namespace quillfern::test
