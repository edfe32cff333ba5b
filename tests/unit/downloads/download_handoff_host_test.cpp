/*
 * Exercises DownloadHandoffHost, the desktop end answering the browser's DownloadHandoff over a
 * shared MethodMessenger. The host asks a save callback for a path, downloads the address there,
 * and emits progress and finished, which tells whether the file is complete. The fixture stands in
 * for the dialog with choose, which records the suggestion and answers with `chosen`, and it sends
 * raw calls through rawBrowserEnd. Files come from DownloadSite and CutBodySite on loopback. The
 * last test shows the real GTK file chooser and checks its title.
 */
#include "ui/host/download_handoff_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "async/g_object_ptr.h"
#include "content/download_handoff.h"
#include "cut_body_site.h"
#include "download_site.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The desktop's end of the hand-off with a save dialog that answers as the test says, and the
// browser's end calling it.
class DownloadHandoffHostTest : public ::testing::Test {
  protected:
    // GTK is set up once for the whole suite, before any host is made.
    static void SetUpTestSuite() { gtk_init(); }

    // The signals are connected before any test sends, so no progress or end is missed.
    void SetUp() override {
        host.finished.connect(
            [this](const fs::path& path, bool complete) { ended.emplace_back(path, complete); });
        host.progress.connect([this](const fs::path&, std::int64_t written, auto total) {
            lastProgress = written;
            announced = total;
        });
    }

    // Records the suggestion and answers with `chosen`; while `chosen` is empty the dialog counts
    // as cancelled.
    Task<std::optional<fs::path>> choose(SuggestedDownload download) {
        suggested.push_back(download.name);
        suggestedSize = download.size;
        co_return chosen;
    }

    // Hands `address` over to be saved at `path`, and waits until it has ended.
    void saveAt(const std::string& address, const fs::path& path) {
        // Clearing `ended` first makes the wait below see only this download's end, because send
        // returns before the file is written.
        ended.clear();
        chosen = path;
        test::runTask(browser.send(address, path.filename().string()));
        ASSERT_TRUE(test::iterateUntil([&] { return !ended.empty(); })) << address;
    }

    std::optional<fs::path> chosen;
    std::vector<std::string> suggested;
    std::optional<std::int64_t> suggestedSize;
    std::vector<std::pair<fs::path, bool>> ended;
    std::int64_t lastProgress = 0;
    std::optional<std::int64_t> announced;

    test::TempDir folder;
    test::DownloadSite site;
    // Members are destroyed in reverse order, so host, browser and rawBrowserEnd go before the
    // messenger they use, and folder and site outlive them all.
    MethodMessenger messenger;
    DownloadHandoffHost host{messenger,
                             [this](SuggestedDownload download) { return choose(download); }};
    DownloadHandoff browser{messenger};
    // The browser's side of the channel, used directly to send calls with missing arguments or
    // unknown methods, which the DownloadHandoff wrapper would not send.
    MethodChannel rawBrowserEnd{messenger, "net.quillfern.browser/downloadHandoff",
                                ChannelSide::browser};
};

TEST_F(DownloadHandoffHostTest, IsAvailableWithADisplay) {
    EXPECT_TRUE(test::runTask(browser.available()));
}

TEST_F(DownloadHandoffHostTest, SavesWhereTheUserChoseWithProgress) {
    chosen = folder.path() / "chosen name.pdf";
    test::runTask(browser.send(site.url("/files/a%20b.pdf"), "a b.pdf"));
    EXPECT_EQ(suggested, std::vector<std::string>{"a b.pdf"});
    EXPECT_EQ(suggestedSize, test::DownloadSite::body("/files/a b.pdf").size());
    ASSERT_TRUE(test::iterateUntil([&] { return !ended.empty(); }));
    EXPECT_EQ(ended.front(), std::make_pair(*chosen, true));
    std::string text = readFile(*chosen);
    EXPECT_TRUE(text == test::DownloadSite::body("/files/a b.pdf"));
    EXPECT_EQ(lastProgress, static_cast<std::int64_t>(text.size()));
    // The last progress equals the file's size, and the announced total matches it.
    EXPECT_EQ(announced, lastProgress);
}

TEST_F(DownloadHandoffHostTest, ACutDownloadLeavesNoFile) {
    test::CutBodySite cutSite;
    // Each source ends early in its own way: a DownloadSite address under /drop/, a plain cut
    // body, and gzip or deflate bodies cut in half.
    for (const auto& address :
         {site.url("/drop/cut.bin"), cutSite.url("/cut/cut.bin"), cutSite.url("/cut-gzip/cut.csv"),
          cutSite.url("/cut-deflate/cut.json")}) {
        saveAt(address, folder.path() / "cut.bin");
        EXPECT_EQ(ended.front(), std::make_pair(*chosen, false)) << address;
        EXPECT_FALSE(fs::exists(*chosen)) << address;
        // A cut download must leave nothing behind, not even a partial or temporary file.
        EXPECT_TRUE(fs::is_empty(folder.path())) << address;
    }
}

// The size of a compressed file is not known before it is decoded: the dialog says so.
TEST_F(DownloadHandoffHostTest, SavesACompressedFileDecoded) {
    for (const char* path : {"/gzip/export.csv", "/deflate/export.json"}) {
        auto saved = folder.path() / fs::path(path).filename();
        saveAt(site.url(path), saved);
        EXPECT_EQ(ended.front(), std::make_pair(saved, true)) << path;
        EXPECT_TRUE(readFile(saved) == test::DownloadSite::body(path)) << path;
        // No size is suggested, because only the decoded length is the file's size.
        EXPECT_EQ(suggestedSize, std::nullopt) << path;
    }
}

TEST_F(DownloadHandoffHostTest, SavesUnderNamesUpToTheLongestLegalOne) {
    for (std::size_t bytes : {240u, 250u, 255u}) {
        // Names of 236, 246 and 251 'n' bytes plus ".csv" reach exactly 240, 250 and 255 bytes.
        auto saved = folder.path() / (std::string(bytes - 4, 'n') + ".csv");
        saveAt(site.url("/files/long.csv"), saved);
        EXPECT_EQ(ended.front(), std::make_pair(saved, true)) << bytes;
        EXPECT_TRUE(readFile(saved) == test::DownloadSite::body("/files/long.csv")) << bytes;
    }
}

TEST_F(DownloadHandoffHostTest, ACancelledSaveDialogTakesTheDownloadAndSavesNothing) {
    // `chosen` is still empty, so choose cancels; the send answers false after the name was
    // suggested.
    auto answer = test::runTask(rawBrowserEnd.invokeMethod(
        "send", {{"source", site.url("/files/x.bin")}, {"displayName", "x.bin"}}));
    EXPECT_EQ(answer, false);
    EXPECT_EQ(suggested, std::vector<std::string>{"x.bin"});
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// The server's refusal comes before any question: the hand-off fails, which the browser says.
TEST_F(DownloadHandoffHostTest, AFileTheServerRefusesFailsTheHandOffWithoutAsking) {
    // The refusal throws MethodCallError before choose is ever called.
    EXPECT_THROW(test::runTask(browser.send(site.url("/missing/gone.pdf"), "gone.pdf")),
                 MethodCallError);
    EXPECT_TRUE(suggested.empty());
}

TEST_F(DownloadHandoffHostTest, RefusesCallsItCannotServe) {
    // A send without "source", and the unknown method "open", are each refused.
    EXPECT_THROW(test::runTask(rawBrowserEnd.invokeMethod("send", {{"displayName", "x"}})),
                 MethodCallError);
    EXPECT_THROW(test::runTask(rawBrowserEnd.invokeMethod("open")), MethodCallError);
    EXPECT_TRUE(suggested.empty());
}

// The desktop's own save dialog, as the browser shows it: its title names the file and its size.
TEST(DownloadHandoffSaveDialog, NamesTheFileAndItsSize) {
    gtk_init();
    test::DownloadSite site;
    MethodMessenger messenger;
    // The host here shows its own dialog. Its first callback returns nullptr, and its text lookup
    // returns "T:" plus the key, so the title shows which texts were used.
    DownloadHandoffHost host(
        messenger, [] { return nullptr; },
        [](std::string_view key) { return "T:" + std::string(key); });
    DownloadHandoff browser{messenger};
    const struct {
        std::string path;
        std::string name;
        std::string title;
    } cases[] = {
        {"/files/report.csv", "report.csv", "T:ui_save_download: report.csv (200.0\u00a0kB)"},
        {"/gzip/export.csv", "export.csv", "T:ui_save_download: export.csv (T:ui_size_unknown)"},
    };
    for (const auto& c : cases) {
        bool answered = false;
        // The send only completes once the dialog is answered, so it runs detached and sets
        // `answered` when done.
        test::startDetached([](Task<void> send, bool& done) -> Task<void> {
            co_await std::move(send);
            done = true;
        }(browser.send(site.url(c.path), c.name), answered));
        GtkWindow* dialog = nullptr;
        // Polls the toplevel windows for a visible file chooser; each item is returned with a new
        // reference, which GObjectPtr adopts and releases.
        ASSERT_TRUE(test::iterateUntil([&] {
            GListModel* windows = gtk_window_get_toplevels();
            for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
                auto window = GObjectPtr<GtkWindow>::adopt(
                    static_cast<GtkWindow*>(g_list_model_get_item(windows, i)));
                if (GTK_IS_FILE_CHOOSER(window.get()) &&
                    gtk_widget_get_visible(GTK_WIDGET(window.get()))) {
                    dialog = window.get();
                }
            }
            return dialog != nullptr;
        })) << c.path;
        EXPECT_STREQ(gtk_window_get_title(dialog), c.title.c_str());
        // Closing the dialog answers it, which lets the detached send finish.
        gtk_window_close(dialog);
        ASSERT_TRUE(test::iterateUntil([&] { return answered; })) << c.path;
    }
}

}  // namespace
}  // namespace quillfern
