#include "ui/host/download_handoff_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "content/download_handoff.h"
#include "cut_body_site.h"
#include "download_site.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

namespace fs = std::filesystem;

// The desktop's end of the hand-off with a save dialog that answers as the test says, and the
// browser's end calling it.
class DownloadHandoffHostTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { gtk_init(); }

    void SetUp() override {
        host.finished.connect(
            [this](const fs::path& path, bool complete) { ended.emplace_back(path, complete); });
        host.progress.connect([this](const fs::path&, std::int64_t written, auto total) {
            lastProgress = written;
            announced = total;
        });
    }

    Task<std::optional<fs::path>> choose(std::string name) {
        suggested.push_back(name);
        co_return chosen;
    }

    std::optional<fs::path> chosen;
    std::vector<std::string> suggested;
    std::vector<std::pair<fs::path, bool>> ended;
    std::int64_t lastProgress = 0;
    std::optional<std::int64_t> announced;

    test::TempDir folder;
    test::DownloadSite site;
    MethodMessenger messenger;
    DownloadHandoffHost host{messenger, [this](std::string name) { return choose(name); }};
    DownloadHandoff browser{messenger};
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
    ASSERT_TRUE(test::iterateUntil([&] { return !ended.empty(); }));
    EXPECT_EQ(ended.front(), std::make_pair(*chosen, true));
    std::ifstream file(*chosen, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_TRUE(text.str() == test::DownloadSite::body("/files/a b.pdf"));
    EXPECT_EQ(lastProgress, static_cast<std::int64_t>(text.str().size()));
    EXPECT_EQ(announced, lastProgress);
}

TEST_F(DownloadHandoffHostTest, ACutDownloadLeavesNoFile) {
    test::CutBodySite cutSite;
    for (const auto& address : {site.url("/drop/cut.bin"), cutSite.url("/cut/cut.bin")}) {
        ended.clear();
        chosen = folder.path() / "cut.bin";
        test::runTask(browser.send(address, "cut.bin"));
        ASSERT_TRUE(test::iterateUntil([&] { return !ended.empty(); })) << address;
        EXPECT_EQ(ended.front(), std::make_pair(*chosen, false)) << address;
        EXPECT_FALSE(fs::exists(*chosen)) << address;
    }
}

TEST_F(DownloadHandoffHostTest, ACancelledSaveDialogTakesTheDownloadAndFetchesNothing) {
    auto answer = test::runTask(rawBrowserEnd.invokeMethod(
        "send", {{"source", site.url("/files/x.bin")}, {"displayName", "x.bin"}}));
    EXPECT_EQ(answer, false);
    EXPECT_EQ(site.requestCount(), 0);
}

TEST_F(DownloadHandoffHostTest, RefusesCallsItCannotServe) {
    EXPECT_THROW(test::runTask(rawBrowserEnd.invokeMethod("send", {{"displayName", "x"}})),
                 MethodCallError);
    EXPECT_THROW(test::runTask(rawBrowserEnd.invokeMethod("open")), MethodCallError);
    EXPECT_TRUE(suggested.empty());
}

}  // namespace
}  // namespace quillfern
