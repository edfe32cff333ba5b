// One address floods the sign-up form (curl, 80 transfers at once, each sent again as soon as it
// is answered, a name that is taken): another address's sign-in is answered while the flood
// runs, and the flood is throttled. The time figures are bench/server/sign_in_bench.py's.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <map>

#include "async/g_char_ptr.h"
#include "async/g_error_ptr.h"
#include "async/g_object_ptr.h"
#include "server_fixture.h"
#include "support/run_task.h"

using namespace quillfern;
using namespace quillfern::test;

namespace {

const std::string password = "correct horse";
const std::string floodAddress = "203.0.113.80";

// curl sending the same sign-up form over and over, 80 transfers at once; counts the answers by
// status as curl reports them, one line each.
class SignUpFlood {
  public:
    SignUpFlood(const std::string& origin, const std::string& takenName) {
        const std::string url = origin + "/en/register/?[1-1000000]";
        const std::string form = "csrf=flood&username=" + takenName +
                                 "&email=&password=a+long+password&password_again=a+long+password";
        GErrorPtr error;
        _curl = GObjectPtr<GSubprocess>::adopt(
            g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                           G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                             error.out(), "curl", "--silent", "--parallel", "--parallel-max", "80",
                             "--cacert", QUILLFERN_SOURCE_DIR "/tests/support/tls/ca.pem",
                             "--header", ("X-Forwarded-For: " + floodAddress).c_str(), "--header",
                             "Cookie: qf_form=flood", "--data", form.c_str(), "--output",
                             "/dev/null", "--write-out", "%{http_code}\\n", url.c_str(), nullptr));
        if (!_curl) {
            throw std::runtime_error(error->message);
        }
        _lines = GObjectPtr<GDataInputStream>::adopt(
            g_data_input_stream_new(g_subprocess_get_stdout_pipe(_curl.get())));
        readLine();
    }
    SignUpFlood(const SignUpFlood&) = delete;
    SignUpFlood& operator=(const SignUpFlood&) = delete;
    ~SignUpFlood() {
        g_cancellable_cancel(_cancellable.get());
        g_subprocess_force_exit(_curl.get());
        g_subprocess_wait(_curl.get(), nullptr, nullptr);
    }

    int answers() const {
        int total = 0;
        for (const auto& [status, count] : _byStatus) {
            total += count;
        }
        return total;
    }
    const std::map<std::string, int>& byStatus() const { return _byStatus; }

  private:
    void readLine() {
        g_data_input_stream_read_line_async(_lines.get(), G_PRIORITY_DEFAULT, _cancellable.get(),
                                            &SignUpFlood::onLine, this);
    }

    static void onLine(GObject* source, GAsyncResult* result, gpointer self) {
        const GCharPtr line(g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source),
                                                                 result, nullptr, nullptr));
        if (!line) {
            return;  // curl ended, or the flood is being torn down
        }
        auto* flood = static_cast<SignUpFlood*>(self);
        ++flood->_byStatus[line.get()];
        flood->readLine();
    }

    GObjectPtr<GSubprocess> _curl;
    GObjectPtr<GDataInputStream> _lines;
    GObjectPtr<GCancellable> _cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    std::map<std::string, int> _byStatus;
};

class SignInFlood : public ServerFixture {
  protected:
    SignInFlood()
        : ServerFixture(ServerStorage::sqlite, [](quillfern::server::ServerSettings& settings) {
              settings.listen.trustForwardedFor = true;  // as behind a proxy: one address each
              // Every connection comes from the proxy's address, which no limit per address
              // may hold back (as --behind-proxy has it).
              settings.listen.limits.maxConnectionsPerAddress = 0;
          }) {}
};

}  // namespace

TEST_F(SignInFlood, AnotherAddressSignsInWhileOneAddressFloodsTheSignUp) {
    addUser("mira", password);
    addUser("taken", password);
    SignUpFlood flood(server.origin(), "taken");
    // The flood at its full width: every one of the 80 transfers answered once.
    ASSERT_TRUE(iterateUntil([&] { return flood.answers() >= 80; }, std::chrono::minutes(2)))
        << flood.answers();

    auto body = loginBody("mira", password);
    ServerCall signIn{"POST",
                      "/api/account/login",
                      body.dump(),
                      "application/json",
                      {{"X-Forwarded-For", "198.51.100.7"}}};
    const ServerAnswer answer = client.send(signIn);
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_FALSE(answer.json().value("session_token", "").empty());

    // Answered while the flood runs: it goes on afterwards.
    const int answeredBefore = flood.answers();
    EXPECT_TRUE(iterateUntil([&] { return flood.answers() > answeredBefore + 80; },
                             std::chrono::minutes(2)));

    // Every sign-up of the flood was refused (the page says why with 400), none created an
    // account, and the address is held after its twentieth refusal.
    EXPECT_EQ(flood.byStatus().size(), 1u);
    EXPECT_EQ(flood.byStatus().count("400"), 1u);
    auto store = server.stores().borrow();
    const int refused = (*store).failuresSince("sign-up-refused:" + floodAddress, 0);
    EXPECT_GE(refused, 20);
    EXPECT_LE(refused, 20 + server::ListenOptions{}.passwordThreads);  // checked at once
    EXPECT_EQ((*store).failuresSince("sign-up:" + floodAddress, 0), 0);
}
