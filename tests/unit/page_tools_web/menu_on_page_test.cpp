// The main menu's entries on a real page in the browser window, through the window's own
// dialogs, notices and share popover.

#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <filesystem>
#include <functional>

#include "async/signal_connection.h"
#include "support/python_docs_server.h"
#include "support/run_task.h"
#include "ui/dialog_layer.h"
#include "ui/main_menu.h"
#include "ui/reader_panel.h"
#include "web_page_fixture.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;

// The first W in the widget tree under `root`, or null.
template <typename W>
W* findIn(Gtk::Widget& root) {
    if (auto* found = dynamic_cast<W*>(&root)) {
        return found;
    }
    for (auto* child = root.get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
        if (auto* found = findIn<W>(*child)) {
            return found;
        }
    }
    return nullptr;
}

// Whether a label under `root` shows exactly `text`.
bool showsLabel(Gtk::Widget& root, const std::string& text) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text().raw() == text) {
        return true;
    }
    for (auto* child = root.get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
        if (showsLabel(*child, text)) {
            return true;
        }
    }
    return false;
}

// The text on `widget`'s clipboard, read the way a paste reads it.
std::optional<std::string> clipboardText(Gtk::Widget& widget) {
    struct Read {
        std::optional<std::string> text;
        bool done = false;
    } read;
    gdk_clipboard_read_text_async(
        widget.get_clipboard()->gobj(), nullptr,
        +[](GObject* clipboard, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Read*>(data);
            if (char* text =
                    gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard), result, nullptr)) {
                out->text = text;
                g_free(text);
            }
            out->done = true;
        },
        &read);
    EXPECT_TRUE(test::iterateUntil([&] { return read.done; }, 10s));
    return read.text;
}

class MenuOnPageTest : public test::WebPageFixture {
  protected:
    // Opens the menu from the toolbar and taps its row `index` (0 is the profile entry). The
    // tap is a button's activation: its action runs a moment later, once the sheet is closed.
    void choose(std::size_t index) {
        home->menuRequested.emit();
        MainMenu* content = nullptr;
        ASSERT_TRUE(test::iterateUntil(
            [&] {
                Gtk::Widget* top = home->layers().top();
                content = top != nullptr ? findIn<MainMenu>(*top) : nullptr;
                return content != nullptr;
            },
            10s));
        content->rows().at(index)->activate();
    }
};

TEST_F(MenuOnPageTest, BookmarkAndReaderTakeWhatThePageShows) {
    open("/reader-main.html");
    choose(2);  // add bookmark
    ASSERT_TRUE(test::iterateUntil([&] { return !state.bookmarks.empty(); }, 10s));
    EXPECT_EQ(state.bookmarks.front().value("title"), "Main");
    EXPECT_EQ(state.bookmarks.front().value("url"), site.url("/reader-main.html"));

    choose(6);  // reader mode
    ASSERT_TRUE(test::iterateUntil([&] { return state.readerText.has_value(); }, 30s));
    EXPECT_EQ(*state.readerText,
              "The main element holds the text here, a paragraph long enough to be worth reading.");
    EXPECT_TRUE(home->readerPanel().get_visible());
}

// Python's os module documentation: some 150 kB of text in its body. The window draws while
// the text goes into the panel, which in the end holds all of it, from the page's first words
// to its last.
TEST_F(MenuOnPageTest, ReaderShowsAllOfALongRealPageWhileTheWindowGoesOnDrawing) {
    test::PythonDocsServer docs;
    test::runTask(state.navigate(docs.url("library/os.html")));
    waitForLoad();
    // Frames the window began while the panel was up but did not hold all its text yet.
    struct Watch {
        ReaderPanel& panel;
        int framesWhileFilling = 0;
    } watch{home->readerPanel()};
    ReaderPanel& panel = watch.panel;
    auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(home->gobj()));
    ASSERT_NE(clock, nullptr);
    SignalConnection frames(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                auto* seen = static_cast<Watch*>(data);
                                if (seen->panel.get_mapped() && !seen->panel.showsAllText()) {
                                    ++seen->framesWhileFilling;
                                }
                            }),
                            &watch);
    choose(6);  // reader mode
    ASSERT_TRUE(test::iterateUntil([&] { return state.readerText.has_value(); }, 60s));
    const std::string& text = *state.readerText;
    ASSERT_GT(text.size(), 100'000u);
    EXPECT_LT(text.find("os — Miscellaneous operating system interfaces"), 2'000u);
    EXPECT_NE(text.find("Created using Sphinx", text.size() - 200), std::string::npos);

    ASSERT_TRUE(test::iterateUntil([&] { return panel.showsAllText(); }, 60s));
    EXPECT_GE(watch.framesWhileFilling, 1);
    EXPECT_TRUE(panel.text().get_buffer()->get_text().raw() == text)
        << "the panel shows " << panel.text().get_buffer()->get_char_count() << " characters";
}

TEST_F(MenuOnPageTest, FindAsksInTheWindowsDialogAndSelectsAMatch) {
    open("/find.html");
    home->windowDialogs().shown.connect([](DialogLayer& dialog) {
        ASSERT_NE(dialog.field(), nullptr);
        dialog.field()->set_text("fern");
        dialog.filledButton().activate();
    });
    choose(8);  // find in page
    EXPECT_TRUE(test::iterateUntil(
        [&] { return evaluate("window.getSelection().toString()") == "\"fern\""; }, 30s));
}

TEST_F(MenuOnPageTest, SavePdfNamesTheSavedFileInTheWindowsNotice) {
    open("/titled.html");
    clock.set(1'700'000'000'456);
    choose(9);  // save as PDF
    auto file = profile.path() / "Documents" / "QUILLFERN-1700000000456.pdf";
    ASSERT_TRUE(test::iterateUntil([&] { return showsLabel(*home, file.string()); }, 90s));
    std::error_code error;
    EXPECT_GT(std::filesystem::file_size(file, error), 0U);
}

TEST_F(MenuOnPageTest, ShareOffersExactlyThePageAddress) {
    open("/titled.html?a=1&b=2#part");
    choose(11);  // share
    ASSERT_TRUE(test::iterateUntil([&] { return menu->sharePopover() != nullptr; }, 10s));
    menu->sharePopover()->choices().at(0)->activate();  // copy
    ASSERT_TRUE(test::iterateUntil([&] { return home->get_clipboard()->is_local(); }, 10s));
    EXPECT_EQ(clipboardText(*home), site.url("/titled.html?a=1&b=2#part"));
}

}  // namespace
}  // namespace quillfern
