#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "async/g_error_ptr.h"
#include "async/g_object_ptr.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace quillfern::test {
namespace {

const std::string kBrowser = std::string(QUILLFERN_BINARY_DIR) + "/app/quillfern";

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The browser binary on `profile`, its debug log going to `log`.
GObjectPtr<GSubprocess> launch(const std::filesystem::path& profile,
                               const std::filesystem::path& log,
                               const std::vector<std::string>& addresses) {
    auto launcher = GObjectPtr<GSubprocessLauncher>::adopt(
        g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_setenv(launcher.get(), "G_MESSAGES_DEBUG", "Quillfern", TRUE);
    // GLib writes debug messages to standard output.
    g_subprocess_launcher_set_stdout_file_path(launcher.get(), log.c_str());
    std::vector<const char*> argv = {kBrowser.c_str(), "--profile", profile.c_str()};
    for (const auto& address : addresses) {
        argv.push_back(address.c_str());
    }
    argv.push_back(nullptr);
    GErrorPtr error;
    auto process = GObjectPtr<GSubprocess>::adopt(
        g_subprocess_launcher_spawnv(launcher.get(), argv.data(), error.out()));
    EXPECT_TRUE(process) << (error ? error->message : "");
    return process;
}

// Wakes the main loop every 50 ms while it lives, so that waits on the instances' log files,
// which raise no event of their own, look again.
class LogWatch {
  public:
    LogWatch()
        : _tick(g_timeout_add(
              50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr)) {}
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;
    ~LogWatch() { g_source_remove(_tick); }

  private:
    guint _tick;
};

// What the running instance logs for each address it is asked to open, by its length.
std::string received(const std::string& address) {
    return "Desktop asked to open an address of " + std::to_string(address.size()) + " bytes";
}

// Runs the main loop until `process` has ended, at most 20 seconds; false on time-out.
bool ended(GSubprocess* process) {
    // Shared with the callback, which may come after a time-out.
    auto* done = new std::shared_ptr<bool>(std::make_shared<bool>(false));
    const std::shared_ptr<bool> seen = *done;
    g_subprocess_wait_async(
        process, nullptr,
        [](GObject*, GAsyncResult*, gpointer flag) {
            auto* owned = static_cast<std::shared_ptr<bool>*>(flag);
            **owned = true;
            delete owned;
        },
        done);
    return iterateUntil([&] { return *seen; }, std::chrono::seconds(20));
}

TEST(SecondLaunch, HandsItsAddressesToTheRunningInstanceOfTheProfile) {
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
        << "needs a private D-Bus session (dbus-run-session)";
    TempDir profile;
    LogWatch watch;
    const auto firstLog = profile.path() / "first.log";
    const auto secondLog = profile.path() / "second.log";
    const std::string firstAddress = "https://first.example/";
    const std::string secondAddress = "https://second.example/page?from=the-second-launch";

    auto first = launch(profile.path(), firstLog, {firstAddress});
    ASSERT_TRUE(first);
    // However the test ends, the instance it started does not outlive it.
    struct EndOnExit {
        GSubprocess* process;
        ~EndOnExit() { g_subprocess_force_exit(process); }
    } endFirst{first.get()};
    ASSERT_TRUE(iterateUntil([&] {
        return contents(firstLog).find(received(firstAddress)) != std::string::npos;
    })) << contents(firstLog);

    // A launch that would move the running profile to another account service is refused
    // whole: its status says so, and its address is not opened either.
    const std::string refusedAddress = "https://refused.example/";
    auto refused = launch(profile.path(), profile.path() / "refused.log",
                          {"--account-origin", "https://127.0.0.1:1", refusedAddress});
    ASSERT_TRUE(refused);
    ASSERT_TRUE(ended(refused.get()));
    EXPECT_EQ(g_subprocess_get_exit_status(refused.get()), 2);

    auto second = launch(profile.path(), secondLog, {secondAddress});
    ASSERT_TRUE(second);
    const bool secondEnded = ended(second.get());
    EXPECT_TRUE(secondEnded) << "a second launch on the same profile must hand over and end";
    EXPECT_TRUE(secondEnded && g_subprocess_get_successful(second.get())) << contents(secondLog);
    EXPECT_EQ(contents(secondLog).find("Desktop asked"), std::string::npos)
        << "the second launch must not take the address itself";

    EXPECT_TRUE(iterateUntil(
        [&] { return contents(firstLog).find(received(secondAddress)) != std::string::npos; },
        std::chrono::seconds(20)))
        << contents(firstLog);
    EXPECT_EQ(contents(firstLog).find(received(refusedAddress)), std::string::npos)
        << "the refused launch's address was opened";
}

}  // namespace
}  // namespace quillfern::test
