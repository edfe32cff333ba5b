// The installed program as an administrator uses it: `user add` with the password on standard
// input, `user otp`, `serve --check`, then `serve` on a free port, where the browser's account
// client signs in with the second factor and syncs, and SIGTERM stops it cleanly.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include "account/browser_account_error.h"
#include "browser_profile.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "support/totp.h"

using namespace quillfern;
using quillfern::test::runTask;

namespace {

// Adjacent literals join the build-time directory macros into one path at compile time.
const std::string program = QUILLFERN_BINARY_DIR "/server/quillfern-account-server";
const std::string tls = QUILLFERN_SOURCE_DIR "/tests/support/tls/";

struct Outcome {
    // Stays -1 when the process could not be started, so an expectation of 0 or 1 then fails as
    // well.
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// arguments is taken by value so the program path can be put in front as argv[0]; the char
// pointers point into it and stay valid until the call returns.
Outcome run(std::vector<std::string> arguments, const std::string& input = "") {
    arguments.insert(arguments.begin(), program);
    std::vector<const char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    // g_subprocess_newv needs a null-terminated argument array.
    argv.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process =
        g_subprocess_newv(argv.data(),
                          static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                        G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                        G_SUBPROCESS_FLAGS_STDERR_PIPE),
                          &error);
    if (process == nullptr) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return {};
    }
    char* out = nullptr;
    char* err = nullptr;
    // Writes input to the child's standard input, closes it, and collects all of standard output
    // and standard error until the child exits.
    g_subprocess_communicate_utf8(process, input.c_str(), nullptr, &out, &err, nullptr);
    // A stream that produced nothing gives an empty string rather than a null pointer.
    Outcome outcome{g_subprocess_get_exit_status(process), out != nullptr ? out : "",
                    err != nullptr ? err : ""};
    g_free(out);
    g_free(err);
    g_object_unref(process);
    return outcome;
}

// A `serve` process, killed on the way out whatever the test's outcome, so that no server
// outlives its test.
struct RunningServer {
    // Standard output is wrapped for line-by-line reads only when the spawn succeeded.
    explicit RunningServer(GSubprocess* started) : process(started) {
        if (process != nullptr) {
            lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process));
        }
    }
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;
    // Kills and reaps the process even when the test returned early on a failed assertion.
    ~RunningServer() {
        if (process != nullptr) {
            g_subprocess_force_exit(process);
            g_subprocess_wait(process, nullptr, nullptr);
            g_object_unref(lines);
            g_object_unref(process);
        }
    }

    // Blocks until a whole line arrives; end of stream or an error gives an empty string.
    std::string readLine() {
        char* line = g_data_input_stream_read_line_utf8(lines, nullptr, nullptr, nullptr);
        std::string text = line != nullptr ? line : "";
        g_free(line);
        return text;
    }

    // Sends `signal` and gives the exit status, or -1 when the process did not exit by itself.
    int stop(int signal) {
        g_subprocess_send_signal(process, signal);
        g_subprocess_wait(process, nullptr, nullptr);
        // A process ended by a signal rather than its own exit gives -1, so a server that did not
        // handle SIGTERM fails the check.
        return g_subprocess_get_if_exited(process) ? g_subprocess_get_exit_status(process) : -1;
    }

    GSubprocess* process = nullptr;
    GDataInputStream* lines = nullptr;
};

}  // namespace

TEST(CommandLine, AdministersUsersChecksAndServesTheBrowser) {
    test::TempDir dir;
    const std::string data = (dir.path() / "data").string();

    // The password goes in as one line on standard input.
    EXPECT_EQ(run({"user", "add", "alice", "--data", data, "--email", "alice@example.com"},
                  "correct horse\n")
                  .exitStatus,
              0);
    // The name differs from alice only in case, and is expected to be refused as taken.
    const Outcome taken = run({"user", "add", "Alice", "--data", data}, "correct horse\n");
    EXPECT_EQ(taken.exitStatus, 1);
    EXPECT_NE(taken.err.find("taken"), std::string::npos);
    EXPECT_EQ(run({"user", "add", "bob", "--data", data}, "short\n").exitStatus, 1);

    const Outcome otp = run({"user", "otp", "alice", "--data", data});
    ASSERT_EQ(otp.exitStatus, 0);
    std::smatch secret;
    const std::string otpLine = otp.out;
    ASSERT_TRUE(
        std::regex_search(otpLine, secret, std::regex("^otpauth://totp/.*[?&]secret=([A-Z2-7]+)")))
        << otp.out;
    // Asking again must print the same output, so a second `user otp` reuses the stored secret.
    EXPECT_EQ(run({"user", "otp", "alice", "--data", data}).out, otp.out);  // the same secret
    EXPECT_EQ(run({"user", "otp", "nobody", "--data", data}).exitStatus, 1);

    // --check: a sound configuration passes, a wrong key or a missing option does not.
    const std::vector<std::string> serve{"serve",
                                         "--data",
                                         data,
                                         "--listen",
                                         "127.0.0.1:0",
                                         "--cert",
                                         tls + "server.pem",
                                         "--key",
                                         tls + "server-key.pem"};
    std::vector<std::string> check = serve;
    check.push_back("--check");
    const Outcome checked = run(check);
    EXPECT_EQ(checked.exitStatus, 0) << checked.err;
    EXPECT_NE(checked.out.find("configuration ok"), std::string::npos);
    std::vector<std::string> wrongKey = check;
    // Index 8 is the value after --key; it becomes the CA certificate, a key that does not match
    // server.pem.
    wrongKey[8] = tls + "ca.pem";
    EXPECT_EQ(run(wrongKey).exitStatus, 1);
    // A missing option is expected to exit with 2, unlike the 1 given for a bad key, so the two
    // failures can be told apart.
    EXPECT_EQ(run({"serve", "--data", data, "--check"}).exitStatus, 2);
    EXPECT_EQ(run({"serve", "--data", data, "--listen", "127.0.0.1:0", "--behind-proxy", "--origin",
                   "http://example.org", "--check"})
                  .exitStatus,
              2);

    // Serving: the first line names the port.
    std::vector<const char*> argv{program.c_str()};
    for (const auto& argument : serve) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    // Started by hand rather than through run, which would wait for exit; port 0 lets the system
    // choose, and the first line reports the choice.
    RunningServer server(g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr));
    ASSERT_NE(server.process, nullptr);
    const std::string firstLine = server.readLine();
    std::smatch port;
    ASSERT_TRUE(std::regex_search(firstLine, port, std::regex("on port ([0-9]+)"))) << firstLine;
    const std::string origin = "https://127.0.0.1:" + port[1].str();

    test::ManualClock browserClock;
    test::BrowserProfile browser(origin, browserClock);
    EXPECT_FALSE(runTask(browser.account.login("alice", "correct horse")));
    // g_get_real_time gives microseconds, so /1000 gives milliseconds; the code comes from real
    // time because the server process uses its real clock, not browserClock.
    const std::int64_t now = g_get_real_time() / 1000;
    runTask(browser.account.completeLogin(
        *server::Totp::code(secret[1].str(), server::Totp::stepAt(now))));
    EXPECT_EQ(browser.account.profile()->emailMasked, "a***@example.com");
    browser.bookmarks = {Entry{{"title", "Q"}, {"url", "https://quillfern.example/"}}};
    browser.enableSync();
    runTask(browser.sync.syncNow());
    // Pulling from position 0 reads the whole change log back from the server, showing that the
    // synced bookmark arrived there.
    const auto page = runTask(browser.account.pullSync(0));
    std::vector<std::string> urls;
    for (const auto& change : page["changes"]) {
        if (change["kind"] == "bookmark") {
            urls.push_back(change["value"]["url"]);
        }
    }
    EXPECT_EQ(urls, std::vector<std::string>{"https://quillfern.example/"});

    // SIGTERM must lead to an exit with status 0, after which the server writes "stopped" as its
    // last line.
    EXPECT_EQ(server.stop(SIGTERM), 0);
    EXPECT_EQ(server.readLine(), "stopped");

    // The account and its data survive the restart of the process; deleting ends them.
    EXPECT_EQ(run({"user", "delete", "alice", "--data", data}).exitStatus, 0);
    // After deletion the account is gone, so asking for its secret fails like asking for an
    // unknown user.
    EXPECT_EQ(run({"user", "otp", "alice", "--data", data}).exitStatus, 1);
}
