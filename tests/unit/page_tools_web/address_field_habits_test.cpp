// The address field and the keys around it as users of other browsers expect them, in the
// wired window on the loopback site: Escape after Return stops the load, typing that is given
// up leaves the page's address behind, Ctrl+L selects everything, and the find dialog leaves
// the focus on the page.
//
// GTK 4 cannot queue a made-up key event, so a key is handed to the window's controllers in
// the order the toolkit runs them for a key in the address field: the window's in the capture
// phase, the field's, then the window's in the bubble phase, until one of them takes it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "support/run_task.h"
#include "ui/dialog_layer.h"
#include "ui/view_controls.h"
#include "web_page_fixture.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using test::controllerNamed;
using test::iterateUntil;

constexpr guint kKeycodeL = 46;
constexpr guint kKeycodeEscape = 9;

class AddressFieldHabitsTest : public test::WebPageFixture {
  protected:
    void SetUp() override {
        WebPageFixture::SetUp();
        controls = std::make_unique<ViewControls>(*home, pageHost(), preferences);
        home->registerKeyboardHandler();
    }
    void TearDown() override {
        controls.reset();
        WebPageFixture::TearDown();
    }

    AddressBar& bar() { return home->toolbar().addressBar(); }
    Gtk::Widget& window() { return *dynamic_cast<Gtk::Widget*>(home->get_root()); }

    // Types `text` into the field as the keyboard would, replacing what it showed.
    void type(const std::string& text) {
        ASSERT_TRUE(bar().entry().grab_focus());
        bar().entry().set_text(text);
    }

    // One press of a key while the field has the focus; true when something took it.
    bool pressInField(guint keyval, guint keycode, GdkModifierType modifiers) {
        int index = 0;
        for (GtkEventController* controller : {
                 controllerNamed(window(), "browser-shortcuts"),
                 controllerNamed(window(), "page-keys"),
                 controllerNamed(bar().entry(), "suggestion-keys"),
                 controllerNamed(bar().entry(), "address-keys"),
                 controllerNamed(window(), "browser-unused-keys"),
             }) {
            EXPECT_NE(controller, nullptr) << "controller " << index++;
            gboolean handled = FALSE;
            g_signal_emit_by_name(controller, "key-pressed", keyval, keycode, modifiers, &handled);
            // Each press is let go, so that the next one is not its repeat.
            if (GTK_IS_EVENT_CONTROLLER_KEY(controller)) {
                g_signal_emit_by_name(controller, "key-released", keyval, keycode, modifiers);
            }
            if (handled != FALSE) {
                return true;
            }
        }
        return false;
    }
    bool escape() { return pressInField(GDK_KEY_Escape, kKeycodeEscape, GdkModifierType(0)); }

    std::string shown() { return bar().entry().get_text(); }
    std::pair<int, int> selection() {
        int start = 0;
        int end = 0;
        bar().entry().get_selection_bounds(start, end);
        return {start, end};
    }

    std::unique_ptr<ViewControls> controls;
};

TEST_F(AddressFieldHabitsTest, EscapeRightAfterReturnStopsTheLoad) {
    open("/titled.html");
    type(site.url("/never"));
    g_signal_emit_by_name(bar().entry().gobj(), "activate");
    ASSERT_TRUE(iterateUntil([&] { return site.requestCount("/never") == 1; }, 30s));
    ASSERT_TRUE(state.loading);
    EXPECT_TRUE(escape());
    EXPECT_TRUE(iterateUntil([&] { return !state.loading; }, 30s));
}

TEST_F(AddressFieldHabitsTest, TypingGivenUpLeavesThePagesAddress) {
    open("/titled.html");
    const std::string page = site.url("/titled.html");
    const auto pageLength = static_cast<int>(page.size());

    // The first Escape closes the suggestions and keeps the text; the second puts the
    // page's address back, all of it selected for typing over.
    type("abandoned");
    ASSERT_TRUE(home->toolbar().suggestions().get_visible());
    EXPECT_TRUE(escape());
    EXPECT_FALSE(home->toolbar().suggestions().get_visible());
    EXPECT_EQ(shown(), "abandoned");
    EXPECT_TRUE(escape());
    EXPECT_EQ(shown(), page);
    EXPECT_EQ(state.address.text(), page);
    EXPECT_EQ(selection(), std::pair(0, pageLength));
    EXPECT_FALSE(escape()) << "with nothing to give up and no load, Escape is left alone";

    // Leaving the field for the page gives the typing up too.
    type("abandoned");
    ASSERT_TRUE(pageHost().currentView()->widget() != nullptr);
    ASSERT_TRUE(gtk_widget_grab_focus(pageHost().currentView()->widget()));
    EXPECT_TRUE(iterateUntil([&] { return shown() == page; }, 10s)) << shown();
    EXPECT_EQ(state.address.text(), page);

    // An address that turns out to be a download leaves the page where it was, and its
    // address in the field and the tab.
    const int downloads = site.requestCount("/download");
    type(site.url("/download"));
    g_signal_emit_by_name(bar().entry().gobj(), "activate");
    ASSERT_TRUE(iterateUntil([&] { return site.requestCount("/download") > downloads; }, 30s));
    waitForLoad();
    EXPECT_TRUE(iterateUntil([&] { return shown() == page; }, 30s)) << shown();
    EXPECT_EQ(state.tab().url, page);
    EXPECT_EQ(state.tab().title, "Titled Page");
}

TEST_F(AddressFieldHabitsTest, CtrlLWithTheSuggestionsOpenSelectsTheWholeText) {
    open("/titled.html");
    type("quill");
    ASSERT_TRUE(home->toolbar().suggestions().get_visible());
    EXPECT_TRUE(pressInField(GDK_KEY_l, kKeycodeL, GDK_CONTROL_MASK));
    EXPECT_TRUE(iterateUntil([&] { return selection() == std::pair(0, 5); }, 10s))
        << selection().first << "-" << selection().second;
    EXPECT_TRUE(state.address.focused());
}

// The OK button searches; Return in the field does not close the dialog, so the text can
// still change. Afterwards the keys go to the page, also when nothing had the focus before
// (an address opened from the field leaves it nowhere).
TEST_F(AddressFieldHabitsTest, FindSearchesWithItsButtonAndGivesTheFocusToThePage) {
    open("/titled.html");
    type(site.url("/find.html"));
    g_signal_emit_by_name(bar().entry().gobj(), "activate");
    waitForLoad();
    GtkWidget* view = pageHost().currentView()->widget();
    ASSERT_EQ(gtk_root_get_focus(GTK_ROOT(window().gobj())), nullptr);
    auto shown = home->windowDialogs().shown.connect([&](DialogLayer& dialog) {
        ASSERT_NE(dialog.field(), nullptr);
        dialog.field()->set_text("fern");
        g_signal_emit_by_name(dialog.field()->gobj(), "activate");
        dialog.field()->set_text("window");
        g_signal_emit_by_name(dialog.filledButton().gobj(), "clicked");
    });
    menu->startFind();
    EXPECT_TRUE(iterateUntil(
        [&] { return evaluate("window.getSelection().toString()") == "\"window\""; }, 30s))
        << evaluate("window.getSelection().toString()").value_or("none");
    shown.disconnect();
    ASSERT_TRUE(iterateUntil([&] { return home->ownPageOnTop(); }, 10s));
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window().gobj()));
    EXPECT_TRUE(focus == view || (focus != nullptr && gtk_widget_is_ancestor(focus, view)))
        << (focus != nullptr ? G_OBJECT_TYPE_NAME(focus) : "no focus");
}

}  // namespace
}  // namespace quillfern
