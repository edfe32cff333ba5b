/*
 * Tests the layers drawn over the browser window: dialogs, pushed full pages and sheets. Each test
 * shows a window and starts an awaitable operation, either through runTask or detached through
 * startDetached with a flag the coroutine sets when it finishes. It then runs the main loop with
 * settle until the layer is up, acts on it, and checks that the window's own page is back on top.
 * Dialog widgets are reached through the shown signal of windowDialogs, which passes the
 * DialogLayer once it is displayed.
 */
#include <gtkmm/label.h>

#include "async/spawn.h"
#include "support/run_task.h"
#include "ui/dialog_layer.h"
#include "ui/full_page.h"
#include "ui/sheet.h"
#include "ui_fixture.h"

namespace quillfern::test {
namespace {

using WindowLayersTest = UiFixture;

TEST_F(WindowLayersTest, DialogsAnswerWithTheButtonAndTheFieldOrNothing) {
    showWindow(800);
    struct Case {
        const char* name;
        std::function<void(DialogLayer&)> act;
        std::optional<DialogAnswer> expected;
    };
    // Each case expects either the pressed button with the field's current text, or no answer when
    // the dialog is dismissed.
    std::vector<Case> cases{
        {"filled", [](DialogLayer& d) { click(d.filledButton()); },
         DialogAnswer{DialogButton::filled, "typed"}},
        {"plain", [](DialogLayer& d) { click(*d.plainButton()); },
         DialogAnswer{DialogButton::plain, "typed"}},
        // The field has no submit action: the dialog is still open for more typing.
        {"return in the field, then the button",
         [](DialogLayer& d) {
             pressReturn(*d.field());
             d.field()->set_text("typed on");
             click(d.filledButton());
         },
         DialogAnswer{DialogButton::filled, "typed on"}},
        {"outside or escape", [](DialogLayer& d) { d.dismiss(); }, std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler is connected per case and disconnected after the answer, so a later case's
        // dialog is never also handled by an earlier case's lambda.
        auto connection = home->windowDialogs().shown.connect([&](DialogLayer& dialog) {
            EXPECT_FALSE(home->ownPageOnTop());
            EXPECT_EQ(dialog.title().get_text().raw(), "Question");
            dialog.field()->set_text("typed");
            c.act(dialog);
        });
        // The answer is produced by the shown handler above, which acts on the dialog while ask is
        // still pending.
        auto answer = runTask(home->dialogs().ask(DialogRequest{.title = "Question",
                                                                .body = "Body",
                                                                .field = "",
                                                                .plainButton = "No",
                                                                .filledButton = "Yes"}));
        connection.disconnect();
        ASSERT_EQ(answer.has_value(), c.expected.has_value());
        if (answer) {
            EXPECT_EQ(answer->button, c.expected->button);
            EXPECT_EQ(answer->text, c.expected->text);
        }
        // After each answer the dialog layer is gone, so the next case starts again from the
        // window's own page.
        EXPECT_TRUE(home->ownPageOnTop());
    }
}

TEST_F(WindowLayersTest, ADialogFitsANarrowWindow) {
    for (int width : {320, 1000}) {
        SCOPED_TRACE(width);
        // A window opens in the wide layout, which needs more than 320; the narrow layout
        // without the forward button, which follows below 380, does not.
        showWindow(std::max(width, 360));
        window->set_default_size(width, 640);
        ASSERT_TRUE(settle([&] { return window->get_width() == width; }))
            << "window is " << window->get_width() << " wide";
        DialogLayer* shown = nullptr;
        auto connection =
            home->windowDialogs().shown.connect([&](DialogLayer& dialog) { shown = &dialog; });
        bool answered = false;
        // Asking from a detached coroutine lets the test keep running the loop and measure the
        // dialog while it is open. The long title and button labels widen the dialog's natural
        // size.
        startDetached([](BrowserHome& home, bool& done) -> Task<void> {
            // Named first: see the co_await rule in async/task.h.
            DialogRequest request{.title = "A question long enough to need more than one line",
                                  .body = "Some words about it",
                                  .field = "",
                                  .plainButton = "QUILLFERN Browser",
                                  .filledButton = "QUILLFERN Download"};
            co_await home.dialogs().ask(std::move(request));
            done = true;
        }(*home, answered));
        // A positive button width means the dialog has been laid out, not only created.
        ASSERT_TRUE(
            settle([&] { return shown != nullptr && shown->filledButton().get_width() > 0; }));
        drain();
        // The dialog must not widen the window to fit its content.
        EXPECT_EQ(window->get_width(), width);
        // Every control lies wholly inside the window.
        for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*>{
                 &shown->filledButton(), shown->plainButton(), shown->field()}) {
            graphene_rect_t bounds;
            // Bounds are taken in window coordinates, so 0 and the width are the window's edges.
            ASSERT_TRUE(
                gtk_widget_compute_bounds(control->gobj(), GTK_WIDGET(window->gobj()), &bounds));
            EXPECT_GE(bounds.origin.x, 0.0F) << G_OBJECT_TYPE_NAME(control->gobj());
            EXPECT_LE(bounds.origin.x + bounds.size.width, static_cast<float>(width))
                << G_OBJECT_TYPE_NAME(control->gobj());
        }
        // The coroutine holds references to home and answered, so it must finish before this
        // iteration's locals go out of scope. Dismissing lets ask return.
        shown->dismiss();
        ASSERT_TRUE(settle([&] { return answered; }));
        connection.disconnect();
    }
}

TEST_F(WindowLayersTest, PushedPagesCoverTheWindowUntilBack) {
    showWindow(800);
    bool closed = false;
    auto* content = Gtk::make_managed<Gtk::Label>("settings");
    // The page is managed, so the push takes it into the widget tree. Closed is set only once the
    // push has resolved.
    startDetached([](BrowserHome& home, Gtk::Widget& page, bool& done) -> Task<void> {
        co_await home.pages().push("Settings", page);
        done = true;
    }(*home, *content, closed));
    ASSERT_TRUE(settle([&] { return content->get_mapped(); }));
    EXPECT_FALSE(home->ownPageOnTop());
    // The FullPage is searched for inside the top layer rather than assumed to be that layer
    // itself.
    auto pages = find<FullPage>(*home->layers().top());
    ASSERT_EQ(pages.size(), 1U);
    EXPECT_EQ(pages.front()->title().get_text().raw(), "Settings");
    EXPECT_EQ(pages.front()->backButton().get_tooltip_text().raw(), "T:ui_back");
    // The window's own controls take no input meanwhile.
    EXPECT_FALSE(home->toolbar().get_parent()->get_can_target());
    // Back resolves the push, which lets the coroutine set closed and returns input to the
    // toolbar.
    click(pages.front()->backButton());
    ASSERT_TRUE(settle([&] { return closed; }));
    EXPECT_TRUE(home->ownPageOnTop());
    EXPECT_TRUE(home->toolbar().get_parent()->get_can_target());
}

TEST_F(WindowLayersTest, SheetSizesFollowTheWindow) {
    showWindow(900, 600);
    struct Case {
        const char* name;
        SheetGeometry geometry;
        int width;
        int height;
    };
    // For the fixed share, 0.65 of the 600 height gives 390, at the full 900 width. For content up
    // to a share, the width function gives 460 at 900, and the height is the content's own,
    // checked only to be below 0.74 × 600 = 444.
    std::vector<Case> cases{
        {"fixed share", {.heightFraction = 0.65, .fixedHeight = true}, 900, 390},
        {"content up to a share",
         {.heightFraction = 0.74,
          .fixedHeight = false,
          .width = [](int windowWidth) { return windowWidth >= 700 ? 460 : windowWidth; }},
         460,
         -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sheet lives on the stack and the coroutine references it, so each case waits for
        // closed before the sheet is destroyed.
        Sheet sheet(home->layers(), c.geometry);
        Gtk::Label content("content");
        sheet.setContent(content);
        bool closed = false;
        startDetached([](Sheet& s, bool& done) -> Task<void> {
            co_await s.run();
            done = true;
        }(sheet, closed));
        // Once risen, the panel's bottom is the window's bottom.
        Gtk::Widget* panel = content.get_parent();
        // Waiting for the bottom edge to reach 600 waits out the rise, not just the mapping.
        ASSERT_TRUE(settle([&] {
            auto area = panel->get_allocation();
            return panel->get_mapped() && area.get_y() + area.get_height() == 600;
        }));
        EXPECT_EQ(panel->get_allocation().get_width(), c.width);
        if (c.height > 0) {
            EXPECT_EQ(panel->get_allocation().get_height(), c.height);
        } else {
            EXPECT_LT(panel->get_allocation().get_height(), 600 * 0.74);
        }
        // Closing ends run, which sets closed and should leave the window's own page on top.
        sheet.close();
        ASSERT_TRUE(settle([&] { return closed; }));
        EXPECT_TRUE(home->ownPageOnTop());
    }
}

}  // namespace
}  // namespace quillfern::test
