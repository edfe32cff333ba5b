/*
 * Tests the platform's clock, random source and documents folder: the clock is checked against
 * std::chrono, the random source is checked to fill a buffer larger than one getrandom call
 * allows, and XdgDocuments is checked to create, reuse, refuse or default its folder.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <vector>

#include "platform/system_clock.h"
#include "platform/system_random_source.h"
#include "platform/xdg_documents.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

using namespace quillfern;

namespace {

// Milliseconds since the Unix epoch according to std::chrono::system_clock.
std::int64_t systemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool allZero(std::span<const std::byte> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; });
}

}  // namespace

// Reads are taken before and after the clock under test, so its value must fall between them.
TEST(SystemClock, GivesMillisecondsSince1970) {
    const auto before = systemNowMs();
    const auto now = SystemClock().nowMs();
    const auto after = systemNowMs();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST(SystemRandomSource, FillsEveryByteEvenBeyondTheKernelsLimitPerCall) {
    // getrandom hands out at most 32 MiB - 1 per call, so this needs a second call.
    std::vector<std::byte> bytes(40 * 1024 * 1024);
    SystemRandomSource().fill(bytes);
    const std::span<const std::byte> all(bytes);
    // The last 4096 bytes lie beyond 32 MiB, so they can only have come from a second getrandom
    // call; 4096 random bytes that are all zero are not a realistic result.
    EXPECT_FALSE(allZero(all.first(4096)));
    EXPECT_FALSE(allZero(all.last(4096)));
}

// Two 32-byte fills matching by chance are not a realistic result, so equality means the source
// repeated itself.
TEST(SystemRandomSource, TwoFillsDiffer) {
    std::array<std::byte, 32> first{};
    std::array<std::byte, 32> second{};
    SystemRandomSource source;
    source.fill(first);
    source.fill(second);
    EXPECT_NE(first, second);
}

// Two missing levels are created at once, and a second call on the existing folder still succeeds.
TEST(XdgDocuments, CreatesTheFolderWithItsParents) {
    test::TempDir profile;
    const auto wanted = profile.path() / "home" / "Documents";
    XdgDocuments documents(wanted);
    EXPECT_EQ(test::runTask(documents.folder()), wanted);
    EXPECT_TRUE(std::filesystem::is_directory(wanted));
    EXPECT_EQ(test::runTask(documents.folder()), wanted);  // and accepts it when it exists
}

// A regular file at the folder's path makes folder() throw std::runtime_error instead of returning
// the path.
TEST(XdgDocuments, FailsWhenAFileStandsInTheWay) {
    test::TempDir profile;
    const auto blocked = profile.path() / "Documents";
    std::ofstream(blocked) << "not a folder";
    XdgDocuments documents(blocked);
    EXPECT_THROW(test::runTask(documents.folder()), std::runtime_error);
}

// The expected folder is GLib's documents special directory, or "Documents" in the home directory
// when none is configured.
TEST(XdgDocuments, DefaultsToTheUsersDocumentsDirectory) {
    const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    const std::filesystem::path expected =
        configured != nullptr ? std::filesystem::path(configured)
                              : std::filesystem::path(g_get_home_dir()) / "Documents";
    EXPECT_EQ(test::runTask(XdgDocuments().folder()), expected);
}
