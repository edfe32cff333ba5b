#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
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

// The browser binary on `profile`, its debug log going to `log`; with a `bus` address, on that
// session bus instead of the test's, as from another desktop session of the same user.
GObjectPtr<GSubprocess> launch(const std::filesystem::path& profile,
                               const std::filesystem::path& log,
                               const std::vector<std::string>& addresses,
                               const std::string& bus = "") {
    auto launcher = GObjectPtr<GSubprocessLauncher>::adopt(
        g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_MERGE));
    g_subprocess_launcher_setenv(launcher.get(), "G_MESSAGES_DEBUG", "Quillfern", TRUE);
    // GLib writes debug messages to standard output, warnings to standard error.
    g_subprocess_launcher_set_stdout_file_path(launcher.get(), log.c_str());
    if (!bus.empty()) {
        g_subprocess_launcher_setenv(launcher.get(), "DBUS_SESSION_BUS_ADDRESS", bus.c_str(), TRUE);
    }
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

// A session bus of another desktop session, while it lives.
class OtherSessionBus {
  public:
    OtherSessionBus() {
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
        GErrorPtr error;
        _daemon = GObjectPtr<GSubprocess>::adopt(
            g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, error.out()));
        EXPECT_TRUE(_daemon) << (error ? error->message : "");
        if (!_daemon) {
            return;
        }
        auto lines = GObjectPtr<GDataInputStream>::adopt(
            g_data_input_stream_new(g_subprocess_get_stdout_pipe(_daemon.get())));
        char* line = g_data_input_stream_read_line(lines.get(), nullptr, nullptr, nullptr);
        _address = line != nullptr ? line : "";
        g_free(line);
    }
    OtherSessionBus(const OtherSessionBus&) = delete;
    OtherSessionBus& operator=(const OtherSessionBus&) = delete;
    ~OtherSessionBus() {
        if (_daemon) {
            g_subprocess_force_exit(_daemon.get());
            g_subprocess_wait(_daemon.get(), nullptr, nullptr);
        }
    }

    const std::string& address() const { return _address; }

  private:
    GObjectPtr<GSubprocess> _daemon;
    std::string _address;
};

// The stored tabs as the store's file holds them; "" before the browser stored any.
std::string storedTabs(const std::filesystem::path& profile) {
    auto launcher = GObjectPtr<GSubprocessLauncher>::adopt(
        g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE));
    const std::string file = (profile / "prefs.sqlite3").string();
    const char* argv[] = {"sqlite3", "-readonly", file.c_str(),
                          "SELECT value FROM preferences WHERE key = 'tabs'", nullptr};
    GErrorPtr error;
    auto process = GObjectPtr<GSubprocess>::adopt(
        g_subprocess_launcher_spawnv(launcher.get(), argv, error.out()));
    if (!process) {
        return "";
    }
    char* out = nullptr;
    g_subprocess_communicate_utf8(process.get(), nullptr, nullptr, &out, nullptr, nullptr);
    std::string text = out != nullptr ? out : "";
    g_free(out);
    return text;
}

// However a test ends, an instance it started does not outlive it.
struct EndOnExit {
    GSubprocess* process;
    ~EndOnExit() { g_subprocess_force_exit(process); }
};

class SecondLaunch : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
            << "needs a private D-Bus session (dbus-run-session)";
    }

    TempDir profile;
    LogWatch watch;
};

TEST_F(SecondLaunch, HandsItsAddressesToTheRunningInstanceOfTheProfile) {
    const auto firstLog = profile.path() / "first.log";
    const auto secondLog = profile.path() / "second.log";
    const std::string firstAddress = "https://first.example/";
    const std::string secondAddress = "https://second.example/page?from=the-second-launch";

    auto first = launch(profile.path(), firstLog, {firstAddress});
    ASSERT_TRUE(first);
    EndOnExit endFirst{first.get()};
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

// A browser of another desktop session (another session bus, so GLib cannot hand the launch
// over) on a profile in use would write over everything the first stores: it must say the
// profile cannot be opened and keep its hands off it, while the first goes on.
TEST_F(SecondLaunch, ASecondDesktopSessionOnTheProfileIsRefusedAndTheFirstKeepsItsState) {
    const auto firstLog = profile.path() / "first.log";
    const auto otherLog = profile.path() / "other-session.log";
    const std::string firstAddress = "https://first.example/";
    const std::string otherAddress = "https://other-session.example/";

    auto first = launch(profile.path(), firstLog, {firstAddress});
    ASSERT_TRUE(first);
    EndOnExit endFirst{first.get()};
    ASSERT_TRUE(iterateUntil(
        [&] { return storedTabs(profile.path()).find(firstAddress) != std::string::npos; },
        std::chrono::seconds(30)))
        << contents(firstLog);

    OtherSessionBus otherSession;
    ASSERT_FALSE(otherSession.address().empty());
    auto other = launch(profile.path(), otherLog, {otherAddress}, otherSession.address());
    ASSERT_TRUE(other);
    EndOnExit endOther{other.get()};
    EXPECT_TRUE(iterateUntil(
        [&] { return contents(otherLog).find("is in use by process") != std::string::npos; },
        std::chrono::seconds(30)))
        << contents(otherLog);
    EXPECT_EQ(contents(firstLog).find(received(otherAddress)), std::string::npos);

    g_subprocess_send_signal(other.get(), SIGTERM);
    ASSERT_TRUE(ended(other.get()));
    EXPECT_EQ(storedTabs(profile.path()).find(otherAddress), std::string::npos);
    EXPECT_NE(storedTabs(profile.path()).find(firstAddress), std::string::npos);
}

// SIGTERM (a logout, `kill`) and SIGINT end the browser as closing its window does; at start it
// removes the part files a killed browser noted, and no other file.
TEST_F(SecondLaunch, TerminationEndsTheBrowserCleanlyAndAStartRemovesNotedPartFiles) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const auto run = profile.path() / (signal == SIGTERM ? "term" : "int");
        std::filesystem::create_directories(run);
        const auto log = run / "browser.log";
        const auto left = run / ".left.bin.part";
        const auto unnoted = run / ".unnoted.bin.part";
        std::ofstream(left) << "cut short";
        std::ofstream(unnoted) << "not the browser's";
        std::filesystem::create_directories(run / "partial-downloads");
        std::ofstream(run / "partial-downloads" / "killed.note") << left.string();
        const std::string address = "https://stored-at-the-end.example/";

        auto browser = launch(run, log, {address});
        ASSERT_TRUE(browser);
        EndOnExit endBrowser{browser.get()};
        ASSERT_TRUE(iterateUntil([&] { return storedTabs(run).find(address) != std::string::npos; },
                                 std::chrono::seconds(30)))
            << contents(log);
        EXPECT_FALSE(std::filesystem::exists(left));
        EXPECT_TRUE(std::filesystem::exists(unnoted));

        g_subprocess_send_signal(browser.get(), signal);
        ASSERT_TRUE(ended(browser.get()));
        EXPECT_TRUE(g_subprocess_get_if_exited(browser.get()) &&
                    g_subprocess_get_exit_status(browser.get()) == 0)
            << "ended by the signal instead of through the normal way out\n"
            << contents(log);
    }
}

}  // namespace
}  // namespace quillfern::test
