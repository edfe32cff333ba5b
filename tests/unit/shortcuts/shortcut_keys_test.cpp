/*
 * Drives the browser window's key shortcuts through the real GTK controller. Each test builds a
 * window holding a BrowserHome over in-memory stores and waits for the home state to start and the
 * window to map. It then emits key-pressed and key-released on the controller named
 * browser-shortcuts and checks the tab count, the private flag and the address field. Presses and
 * releases must pair up, because a second press of a key with no release between them is taken as
 * auto-repeat and is not claimed.
 */
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <memory>

#include "support/counting_random_source.h"
#include "support/gtk_test_init.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "ui/browser_home.h"
#include "ui/share_popover.h"

namespace quillfern::test {
namespace {

// Hardware keycodes sent with each event beside the keyval; each is paired with the keyval of the
// letter in its name.
constexpr guint kKeycodeT = 28;
constexpr guint kKeycodeL = 46;
constexpr guint kKeycodeW = 25;

// A browser window on the test display with its shortcuts registered. Key events are fed to
// the window's key controller, as GDK does for real key presses: GTK 4 has no way to put a
// synthetic event into its own queue.
class ShortcutKeysTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { initGtkOnce(); }

    void SetUp() override {
        window = std::make_unique<Gtk::Window>();
        home = Gtk::make_managed<BrowserHome>(state, [] { return nullptr; });
        // One callback lets the home register its keyboard handler; the other only sets started,
        // which the wait below polls.
        state.start({.registerKeyboardHandler = [this] { home->registerKeyboardHandler(); },
                     .startOpenUrlBridge = [this] { started = true; }});
        // The start goes on in the background; the state must not die in the middle of it.
        ASSERT_TRUE(iterateUntil([&] { return started; }, std::chrono::seconds(30)));
        window->set_child(*home);
        window->set_default_size(900, 640);
        window->present();
        // Mapping is awaited so that the tests send keys to a window that is on screen.
        ASSERT_TRUE(iterateUntil([&] { return home->get_mapped(); }, std::chrono::seconds(30)));
    }

    // Destroys the window, and with it the managed home, before the fixture's state and stores are
    // destroyed.
    void TearDown() override { window.reset(); }

    // Finds the window's shortcut controller by its name, or returns nullptr when the window has
    // none, as after the content is removed.
    GtkEventController* shortcuts() {
        auto controllers = window->observe_controllers();
        for (guint i = 0; i < controllers->get_n_items(); ++i) {
            auto* controller =
                GTK_EVENT_CONTROLLER(g_list_model_get_item(G_LIST_MODEL(controllers->gobj()), i));
            // g_list_model_get_item hands out a new reference; dropping it at once leaves the
            // window's own reference keeping the controller alive for the caller.
            g_object_unref(controller);
            if (g_strcmp0(gtk_event_controller_get_name(controller), "browser-shortcuts") == 0) {
                return controller;
            }
        }
        return nullptr;
    }

    // Emits key-pressed on the controller directly and returns whether a handler claimed the key.
    bool press(guint keyval, guint keycode, GdkModifierType modifiers) {
        gboolean handled = FALSE;
        g_signal_emit_by_name(shortcuts(), "key-pressed", keyval, keycode, modifiers, &handled);
        return handled;
    }

    // Emitting key-released ends the press, so the next press of that key counts as new rather
    // than as auto-repeat.
    void release(guint keyval, guint keycode, GdkModifierType modifiers) {
        g_signal_emit_by_name(shortcuts(), "key-released", keyval, keycode, modifiers);
    }

    std::size_t tabCount() const { return state.tabList().tabs().size(); }

    MemoryPreferenceStore preferences;
    MemorySecureStore secureStore;
    ManualClock clock;
    CountingRandomSource random;
    BrowserHomeState state{HomeServices{
        .preferences = preferences, .secureStore = secureStore, .clock = clock, .random = random}};
    std::unique_ptr<Gtk::Window> window;
    BrowserHome* home = nullptr;
    bool started = false;
};

TEST_F(ShortcutKeysTest, ListensOnTheWholeWindowAheadOfEveryControl) {
    GtkEventController* controller = shortcuts();
    ASSERT_NE(controller, nullptr);
    // The capture phase lets the window's controller see a key before the focused control does.
    EXPECT_EQ(gtk_event_controller_get_propagation_phase(controller), GTK_PHASE_CAPTURE);
}

TEST_F(ShortcutKeysTest, ShortcutsActOncePerPressAndOnlyOnTheWindowsOwnPage) {
    // The layout gives "T" with Shift and Caps Lock; the letter is what counts.
    EXPECT_TRUE(press(GDK_KEY_t, kKeycodeT, GDK_CONTROL_MASK));
    // The window starts with one tab, so the first Ctrl+T makes two.
    EXPECT_EQ(tabCount(), 2u);
    // The same key pressed again with no release between is auto-repeat and is not claimed.
    EXPECT_FALSE(press(GDK_KEY_t, kKeycodeT, GDK_CONTROL_MASK)) << "auto-repeat";
    EXPECT_EQ(tabCount(), 2u);
    release(GDK_KEY_t, kKeycodeT, GDK_CONTROL_MASK);
    // With Shift the command opens a private tab, which becomes the current one.
    EXPECT_TRUE(press(GDK_KEY_T, kKeycodeT, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
    EXPECT_EQ(tabCount(), 3u);
    EXPECT_TRUE(state.tab().isPrivate);
    release(GDK_KEY_T, kKeycodeT, GDK_CONTROL_MASK);

    EXPECT_FALSE(press(GDK_KEY_t, kKeycodeT, GdkModifierType(0))) << "plain T is typing";
    release(GDK_KEY_t, kKeycodeT, GdkModifierType(0));

    // A pushed layer stands for a sheet over the page; while it is there the shortcut is left to
    // it.
    Gtk::Label sheet("a sheet");
    home->layers().push(sheet, {});
    EXPECT_FALSE(press(GDK_KEY_t, kKeycodeT, GDK_CONTROL_MASK));
    release(GDK_KEY_t, kKeycodeT, GDK_CONTROL_MASK);
    EXPECT_EQ(tabCount(), 3u);
    home->layers().remove(sheet);
    // Once the layer is gone, a fresh press acts again.
    EXPECT_TRUE(press(GDK_KEY_t, kKeycodeT, GDK_CONTROL_MASK));
    EXPECT_EQ(tabCount(), 4u);
}

TEST_F(ShortcutKeysTest, AnOpenPopoverCoversTheWindowLikeASheet) {
    SharePopover popover(*home, shareAnchor(*home), std::string("https://example.com/"),
                         [](std::string_view key) { return std::string(key); });
    popover.popup();
    ASSERT_TRUE(iterateUntil([&] { return popover.get_mapped(); }, std::chrono::seconds(30)));
    // While the popover is shown, neither Ctrl+W nor Ctrl+T is claimed, and the count stays at
    // one.
    EXPECT_FALSE(press(GDK_KEY_w, kKeycodeW, GDK_CONTROL_MASK));
    EXPECT_FALSE(press(GDK_KEY_t, kKeycodeT, GDK_CONTROL_MASK));
    EXPECT_EQ(tabCount(), 1u);
    popover.popdown();
    ASSERT_TRUE(iterateUntil([&] { return !popover.get_mapped(); }, std::chrono::seconds(30)));
    // Ends the Ctrl+T pressed while the popover covered the window, so the next press is a fresh
    // one.
    release(GDK_KEY_t, kKeycodeT, GDK_CONTROL_MASK);
    EXPECT_TRUE(press(GDK_KEY_t, kKeycodeT, GDK_CONTROL_MASK));
    EXPECT_EQ(tabCount(), 2u);
}

TEST_F(ShortcutKeysTest, CtrlLFocusesAndSelectsTheAddressOnceTheWindowIsDrawn) {
    // The address is 20 characters long, the end the selection must reach.
    state.update([&] { state.address.setText("https://example.com/"); });
    EXPECT_TRUE(press(GDK_KEY_l, kKeycodeL, GDK_CONTROL_MASK));
    // Focus arrives only once the window is drawn, hence the wait rather than a check right after
    // the press.
    ASSERT_TRUE(iterateUntil([&] { return state.address.focused(); }, std::chrono::seconds(30)));
    EXPECT_EQ(state.address.selectionStart(), 0);
    EXPECT_EQ(state.address.selectionEnd(), 20);
}

TEST_F(ShortcutKeysTest, WindowWithoutItsContentNoLongerHearsTheShortcuts) {
    ASSERT_NE(shortcuts(), nullptr);
    // Removing the content also removes its controller from the window.
    window->unset_child();
    EXPECT_EQ(shortcuts(), nullptr);
}

}  // namespace
}  // namespace quillfern::test
