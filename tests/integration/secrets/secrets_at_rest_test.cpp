// After a sign-in and a sync cycle on a real profile (SQLite preference file, desktop keyring),
// neither the password nor the session token may appear in any log line, even with every
// debug message switched on, nor in any file of the profile directory. Only the keyring holds
// the token.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "account/browser_account_service.h"
#include "platform/libsecret_secure_store.h"
#include "platform/sqlite_preference_store.h"
#include "platform/system_clock.h"
#include "platform/system_random_source.h"
#include "support/account_test_service.h"
#include "support/file_search.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "sync/browser_light_sync.h"

namespace quillfern {
namespace {

using test::filesHolding;
using test::runTask;

const char* sessionKey = "quillfern_browser_account_session_v1";
const std::string password = "pw-Quillfern-7f3a9c-hunter2";

// Every structured log line of the process, fully formatted, whatever its level or domain.
// The writer can only be installed once per process, so it lives for the whole run.
std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

GLogWriterOutput captureLine(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    gchar* line = g_log_writer_format_fields(level, fields, count, FALSE);
    loggedLines().emplace_back(line);
    g_free(line);
    return G_LOG_WRITER_HANDLED;
}

class LogEverything : public ::testing::Environment {
  public:
    void SetUp() override {
        g_setenv("G_MESSAGES_DEBUG", "all", TRUE);
        g_log_set_writer_func(&captureLine, nullptr, nullptr);
    }
};
const auto* const logEverything = ::testing::AddGlobalTestEnvironment(new LogEverything);

class SecretsAtRestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "needs a D-Bus session with an unlocked keyring";
        }
        service.addUser({"alice", password, "a***@example.com", std::nullopt});
        runTask(keyring.remove(sessionKey));
    }
    void TearDown() override {
        if (!IsSkipped()) {
            runTask(keyring.remove(sessionKey));
        }
    }

    Task<void> persistBookmarks() {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Entry& entry : bookmarks) {
            list.push_back(entry.toJson());
        }
        co_await preferences->set("bookmarks", list.dump());
    }

    test::TempDir profile;
    std::unique_ptr<SqlitePreferenceStore> preferences =
        SqlitePreferenceStore::open(profile.path() / "prefs.sqlite3");
    test::AccountTestService service;
    LibsecretSecureStore keyring{ProfilePaths::inDirectory(profile.path())};
    SystemClock clock;
    SystemRandomSource random;
    EntryList bookmarks{Entry{{"title", "X"}, {"url", "https://x.example/"}}};
    std::map<std::string, SyncPreferenceValue> values{{"theme", std::string("system")},
                                                      {"search_engine", std::string("google")},
                                                      {"ad_block", true}};
    BrowserAccountService account{keyring, {service.origin(), test::AccountTestService::caFile()}};
    BrowserLightSync sync{
        account,
        bookmarks,
        {.persist = [this]() { return persistBookmarks(); },
         .readPreference = [this](std::string_view name) { return values.at(std::string(name)); },
         .applyPreference =
             [this](std::string_view name, const SyncPreferenceValue& value) {
                 values[std::string(name)] = value;
             }},
        *preferences,
        clock,
        random};
};

TEST_F(SecretsAtRestTest, PasswordAndTokenStayOutOfLogsAndProfileFiles) {
    g_debug("log capture is on");
    runTask(sync.load());
    ASSERT_TRUE(runTask(account.login("alice", password)));
    runTask(sync.resetAfterLogout());
    runTask(sync.enableBookmarks(true));
    runTask(sync.enablePreferences(true));
    runTask(sync.syncNow());
    // A second client restoring the session from the keyring, as the next launch does.
    BrowserAccountService nextLaunch{keyring,
                                     {service.origin(), test::AccountTestService::caFile()}};
    ASSERT_TRUE(runTask(nextLaunch.restore()));

    const std::string token = account.sessionToken().value();
    ASSERT_EQ(
        runTask(LibsecretSecureStore(ProfilePaths::inDirectory(profile.path())).read(sessionKey)),
        token)
        << "the keyring is where the token belongs";
    ASSERT_TRUE(preferences->getString("bookmarks")) << "the profile was written to";
    ASSERT_FALSE(loggedLines().empty()) << "debug messages reach the capture";

    for (const auto& [name, secret] : {std::pair{"password", password}, {"token", token}}) {
        SCOPED_TRACE(name);
        for (const std::string& line : loggedLines()) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
        EXPECT_EQ(filesHolding(profile.path(), secret), std::vector<std::filesystem::path>{});
    }
}

}  // namespace
}  // namespace quillfern
