// Ctrl+P: the system print dialog for the page shown, in the wired window on the loopback site.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <string>

#include "async/g_char_ptr.h"
#include "content/file_printer.h"
#include "support/run_task.h"
#include "ui/view_controls.h"
#include "web_page_fixture.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using test::iterateUntil;
using test::runTask;

// Wires ViewControls over the fixture's window, page host and preferences, so that Ctrl+P reaches
// the window's key controller and the print flow it starts can be watched through
// `controls->print()`.
class PrintDialogTest : public test::WebPageFixture {
  protected:
    void SetUp() override {
        WebPageFixture::SetUp();
        // Built only after the base SetUp, since it needs the window, page host and preferences
        // that SetUp provides.
        controls = std::make_unique<ViewControls>(*home, pageHost(), preferences);
    }
    void TearDown() override {
        // The controls are released before the base teardown, so they go first, while the window
        // and page host they were built over still exist.
        controls.reset();
        WebPageFixture::TearDown();
    }

    // Ctrl+P as the window's key controller gets it; whether the key was taken.
    bool pressCtrlP() {
        // The controller is looked up by its name on the window's root and sent the signal
        // directly, so the key takes no path through focus; `handled` receives the signal's
        // boolean result.
        GtkEventController* keys =
            test::controllerNamed(*dynamic_cast<Gtk::Widget*>(home->get_root()), "page-keys");
        gboolean handled = FALSE;
        g_signal_emit_by_name(keys, "key-pressed", GDK_KEY_p, 0, GDK_CONTROL_MASK, &handled);
        return handled != FALSE;
    }
    GtkPrintUnixDialog* dialog() { return controls->print().dialog(); }

    std::unique_ptr<ViewControls> controls;
};

TEST_F(PrintDialogTest, CtrlPPrintsThePageThroughTheDialogItOpensUnderThePagesTitle) {
    open("/titled.html");
    ASSERT_TRUE(pressCtrlP());
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(dialog())));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog())),
              GTK_WINDOW(dynamic_cast<Gtk::Window*>(home->get_root())->gobj()));
    EXPECT_STREQ(
        gtk_print_settings_get(controls->print().settings(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME),
        "Titled Page");
    EXPECT_TRUE(pressCtrlP()) << "the key is still the page's";
    // A second Ctrl+P is still taken, but the open dialog stays the only one.
    EXPECT_EQ(dialog(), controls->print().dialog()) << "one dialog at a time";

    // What a person does in the dialog: picks the printer that prints to a file and a file.
    GObjectPtr<GtkPrinter> filePrinter = runTask(findFilePrinter());
    ASSERT_TRUE(filePrinter);
    const auto pdf = profile.path() / "printed.pdf";
    // The edits go to a copy of the dialog's settings and reach the dialog only through
    // gtk_print_unix_dialog_set_settings below.
    auto chosen =
        GObjectPtr<GtkPrintSettings>::adopt(gtk_print_settings_copy(controls->print().settings()));
    gtk_print_settings_set_printer(chosen.get(), gtk_printer_get_name(filePrinter.get()));
    GCharPtr uri(g_filename_to_uri(pdf.c_str(), nullptr, nullptr));
    gtk_print_settings_set(chosen.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
    gtk_print_settings_set(chosen.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_unix_dialog_set_settings(dialog(), chosen.get());
    // The dialog can show the chosen printer only once it has listed that printer, which may come
    // later, so the test waits for the selection before answering.
    ASSERT_TRUE(iterateUntil(
        [&] {
            GtkPrinter* selected = gtk_print_unix_dialog_get_selected_printer(dialog());
            return selected != nullptr && g_strcmp0(gtk_printer_get_name(selected),
                                                    gtk_printer_get_name(filePrinter.get())) == 0;
        },
        30s));

    std::optional<bool> printed;
    // Connected before the answer, because the result of printing arrives only after the dialog's
    // response.
    controls->print().printed.connect([&](bool done) { printed = done; });
    gtk_dialog_response(GTK_DIALOG(dialog()), GTK_RESPONSE_OK);
    // The dialog is gone at once on OK, while printing itself goes on and reports through
    // `printed`.
    EXPECT_EQ(dialog(), nullptr) << "the dialog closes with its answer";
    ASSERT_TRUE(iterateUntil([&] { return printed.has_value(); }, 60s));
    EXPECT_TRUE(*printed);
    EXPECT_NE(test::pdfText(pdf).find("A page with a title."), std::string::npos);

    // The next print starts from this one's choices, but not from its file.
    open("/other.html");
    ASSERT_TRUE(pressCtrlP());
    ASSERT_NE(dialog(), nullptr);
    GtkPrintSettings* next = controls->print().settings();
    EXPECT_STREQ(gtk_print_settings_get_printer(next), gtk_printer_get_name(filePrinter.get()));
    // The printer carries over, the output file does not, and the base name follows the new page's
    // title.
    EXPECT_EQ(gtk_print_settings_get(next, GTK_PRINT_SETTINGS_OUTPUT_URI), nullptr);
    EXPECT_STREQ(gtk_print_settings_get(next, GTK_PRINT_SETTINGS_OUTPUT_BASENAME), "Other Page");
}

TEST_F(PrintDialogTest, CtrlPOpensNothingOnTheStartPageOrUnderASheet) {
    ASSERT_EQ(pageHost().currentView(), nullptr);
    pressCtrlP();
    EXPECT_EQ(dialog(), nullptr) << "the start page";

    open("/titled.html");
    Gtk::Label cover("a sheet");
    // A plain label pushed onto the window's layers stands for a sheet over the page: Ctrl+P is
    // then refused and opens nothing.
    home->layers().push(cover, {});
    EXPECT_FALSE(pressCtrlP());
    EXPECT_EQ(dialog(), nullptr) << "under a sheet";
    home->layers().remove(cover);

    // Cancelled: the dialog goes, nothing is printed.
    ASSERT_TRUE(pressCtrlP());
    ASSERT_NE(dialog(), nullptr);
    bool printed = false;
    controls->print().printed.connect([&](bool) { printed = true; });
    // Cancel closes the dialog without `printed` ever being emitted.
    gtk_dialog_response(GTK_DIALOG(dialog()), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(printed);
}

}  // namespace
}  // namespace quillfern
