/*
 * Tests BrowserProfilePageState without any widgets. Each fixture test builds a state from the
 * fixture's fields and from hooks that count closes, report whether the page is shown and capture
 * the device list, then runs its operations as tasks against the account test service. Running
 * lets an operation go on along the main loop while the test inspects or replaces the state
 * mid-flight, as when a page is closed or reopened during a sign-in or a sync. localTimeText is
 * checked on its own under fixed time zones.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "profile/browser_profile_page_state.h"
#include "profile/local_time_text.h"
#include "profile_fixture.h"

namespace quillfern {
namespace {

using test::ProfileFixture;
using test::runTask;
using test::ScriptedResponse;

// Runs `operation` to its end on the main loop while the test goes on with the state.
struct Running {
    // Starts a wrapper coroutine that awaits the operation and swallows its exception, so a
    // failing operation still marks its end.
    explicit Running(Task<void> operation) {
        test::startDetached([](Task<void> inner, std::shared_ptr<bool> done) -> Task<void> {
            try {
                co_await std::move(inner);
            } catch (const std::exception&) {
            }
            *done = true;
        }(std::move(operation), finished));
    }
    // Runs the main loop until the wrapper has set the flag, and returns whether that happened.
    bool waitForEnd() const {
        return test::iterateUntil([this] { return *finished; });
    }
    // The flag is shared with the coroutine, which sets it through its own copy.
    std::shared_ptr<bool> finished = std::make_shared<bool>(false);
};

void useUtc() {
    // tzset makes the C library read TZ again, so local time uses the new zone from the next call
    // on.
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST(LocalTimeTextTest, WritesLocalTimeToTheMillisecond) {
    useUtc();
    // Milliseconds are always written with three digits, so 42 ms shows as 042.
    EXPECT_EQ(localTimeText(1'700'000'000'000), "2023-11-14 22:13:20.000");
    EXPECT_EQ(localTimeText(1'709'647'629'042), "2024-03-05 14:07:09.042");
    // -1 ms falls into the previous second as 999 ms, not toward zero.
    EXPECT_EQ(localTimeText(-1), "1969-12-31 23:59:59.999");
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    // Tokyo is nine hours ahead of UTC, which moves the same instant into the next day.
    EXPECT_EQ(localTimeText(1'700'000'000'000), "2023-11-15 07:13:20.000");
    // UTC is restored for the tests that follow.
    useUtc();
}

class ProfileStateTest : public ProfileFixture {
  protected:
    // Each call builds a new state, as a reopened page would. The hooks write into fixture
    // members, so tests can see closes, shown status and device lists.
    std::unique_ptr<BrowserProfilePageState> makeState() {
        return std::make_unique<BrowserProfilePageState>(
            fields(),
            BrowserProfilePageState::Hooks{
                .close = [this] { ++closed; },
                .shown = [this] { return shown; },
                .showDevices =
                    [this](BrowserProfilePageState::Devices list) { devices = std::move(list); },
            });
    }

    int closed = 0;
    // Read by the shown hook. Setting it to false makes a running operation end as though its page
    // had closed.
    bool shown = true;
    std::optional<BrowserProfilePageState::Devices> devices;
};

TEST_F(ProfileStateTest, LanguageOfTheAccountPages) {
    // Traditional and plain Chinese map to zh, and Japanese with or without a region maps to ja.
    // Everything else maps to en, including other languages, regional codes and the empty string.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"zh-Hant", "zh"}, {"zh", "zh"}, {"ja", "ja"}, {"ja-JP", "ja"},
        {"en", "en"},      {"de", "en"}, {"", "en"},   {"pt-BR", "en"}};
    for (const auto& [code, expected] : cases) {
        // The language is read when the state is built, so each case makes a new state.
        language = code;
        EXPECT_EQ(makeState()->language(), expected) << code;
    }
}

TEST_F(ProfileStateTest, EmptyPasswordShowsInvalidCredentialsAndKeepsTheUserName) {
    auto state = makeState();
    state->usernameController = "ada";
    int redraws = 0;
    // changed fires on each redraw, and expecting at least two covers going busy and showing the
    // result.
    state->changed.connect([&] { ++redraws; });
    runTask(state->signIn());
    EXPECT_EQ(state->error(), "invalid_credentials");
    EXPECT_EQ(state->usernameController, "ada");
    EXPECT_EQ(state->passwordController, "");
    EXPECT_FALSE(state->busy());
    EXPECT_FALSE(state->signedIn());
    EXPECT_GE(redraws, 2);
    // An empty password is refused before any request is sent.
    EXPECT_EQ(service.requestCount("/api/account/login"), 0u);
}

TEST_F(ProfileStateTest, WrongPasswordShowsTheServiceCodeAndEmptiesThePassword) {
    auto state = makeState();
    state->usernameController = "ada";
    state->passwordController = "wrong";
    runTask(state->signIn());
    ASSERT_TRUE(state->error().has_value());
    // Any code except the keyring one shows that the failure came from the service.
    EXPECT_NE(state->error(), "account_unavailable");
    EXPECT_EQ(state->passwordController, "");
    EXPECT_EQ(state->usernameController, "ada");
}

TEST_F(ProfileStateTest, SecondFactorStepSurvivesReopeningAndSignsInWithSyncReset) {
    // Sync starts enabled and with a last time, so the reset that sign-in performs can be seen.
    preferences.put("sync_bookmarks_enabled", true);
    preferences.put("sync_last_at", std::int64_t{1'600'000'000'000});
    runTask(sync.load());
    ASSERT_TRUE(sync.bookmarksEnabled());

    auto state = makeState();
    state->usernameController = "grace";
    state->passwordController = "secret";
    runTask(state->signIn());
    // The second factor leaves the state at the code step, with no error and the password emptied.
    EXPECT_TRUE(state->awaitingCode());
    EXPECT_FALSE(state->signedIn());
    EXPECT_EQ(state->error(), std::nullopt);
    EXPECT_EQ(state->passwordController, "");

    // Closing the page and opening it again resumes at the security-code step.
    state = makeState();
    EXPECT_TRUE(state->awaitingCode());
    // The code is given with spaces around it and still signs in.
    state->codeController = " 123456 ";
    runTask(state->signIn());
    EXPECT_EQ(state->error(), std::nullopt);
    EXPECT_TRUE(state->signedIn());
    EXPECT_EQ(state->identityText(), "grace\ng***@example.org");
    EXPECT_EQ(state->codeController, "");
    // Completing the sign-in reset sync: both switches are off, Sync now is disabled and there is
    // no last time.
    EXPECT_FALSE(state->bookmarksSyncOn());
    EXPECT_FALSE(state->preferencesSyncOn());
    EXPECT_FALSE(state->canSyncNow());
    EXPECT_EQ(state->lastSyncText(), "T:ui_not_enabled");
    EXPECT_EQ(service.requestCount("/api/account/login/mfa"), 1u);
    // The session token stored in the keyring is the one the account now holds.
    EXPECT_EQ(runTask(secrets.read(BrowserAccountService::sessionKey)), account.sessionToken());
}

// A sign-in the keyring will not keep is ended again on the service; the page keeps the code
// and names the keyring, which the code alone would leave the service to be blamed for.
TEST_F(ProfileStateTest, ASignInTheKeyringRefusesNamesTheKeyringBesideTheCode) {
    // Both cases fail one sign-in and then succeed with a second. A refused keyring write gives
    // account_unavailable with the keyring cause; a wrong password gives a service code and no
    // cause.
    struct Case {
        const char* name;
        bool keyringRefuses;
        const char* password;
        std::optional<std::string> cause;
    } cases[] = {
        {"the keyring refuses", true, "secret", "T:ui_keyring_unavailable"},
        {"the service refuses", false, "wrong", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        secrets.refuseWrites = c.keyringRefuses;
        auto state = makeState();
        state->usernameController = "ada";
        state->passwordController = c.password;
        runTask(state->signIn());
        ASSERT_TRUE(state->error().has_value());
        if (c.keyringRefuses) {
            EXPECT_EQ(state->error(), "account_unavailable");
        }
        EXPECT_EQ(state->errorCause(), c.cause);
        EXPECT_FALSE(state->signedIn());
        // The next attempt starts without the last one's words.
        secrets.refuseWrites = false;
        state->passwordController = "secret";
        runTask(state->signIn());
        EXPECT_EQ(state->errorCause(), std::nullopt);
        EXPECT_TRUE(state->signedIn());
        // Signs out locally, so the next case starts without a session.
        runTask(account.clearLocal());
    }
}

TEST_F(ProfileStateTest, WrongSecurityCodeKeepsTheStep) {
    auto state = makeState();
    state->usernameController = "grace";
    state->passwordController = "secret";
    // This first call only reaches the code step; the second sends the wrong code.
    runTask(state->signIn());
    state->codeController = "000000";
    runTask(state->signIn());
    EXPECT_TRUE(state->error().has_value());
    EXPECT_TRUE(state->awaitingCode());
    // A wrong code keeps the code step and empties the code field for another try.
    EXPECT_EQ(state->codeController, "");
}

TEST_F(ProfileStateTest, SyncNowShowsTheTimeOrTheFailure) {
    useUtc();
    signInAda();
    auto state = makeState();
    // With no sync kind enabled, Sync now is unavailable.
    EXPECT_FALSE(state->canSyncNow());
    runTask(state->setBookmarksSync(true));
    EXPECT_TRUE(state->canSyncNow());

    runTask(state->syncNow());
    EXPECT_EQ(state->error(), std::nullopt);
    EXPECT_EQ(state->lastSyncText(), "T:ui_last_sync: 2023-11-14 22:13:20.000");

    struct Case {
        const char* name;
        ScriptedResponse answer;
        const char* shown;
    };
    // A dropped connection and a malformed page both show account_unavailable, and a refusal shows
    // the service's own code. Each case must leave the state not busy.
    const std::vector<Case> cases{
        {"no network", ScriptedResponse{.closeConnection = true}, "account_unavailable"},
        {"refused", ScriptedResponse::json(403, {{"ok", false}, {"error", "sync_suspended"}}),
         "sync_suspended"},
        {"malformed page", ScriptedResponse::json(200, {{"ok", true}, {"changes", "none"}}),
         "account_unavailable"},
    };
    for (const auto& c : cases) {
        service.scriptOnce("/api/account/browser/sync", c.answer);
        runTask(state->syncNow());
        EXPECT_EQ(state->error(), c.shown) << c.name;
        EXPECT_FALSE(state->busy()) << c.name;
    }
    // The next operation starts without the last error.
    runTask(state->syncNow());
    EXPECT_EQ(state->error(), std::nullopt);
}

// The page closed and opened again while its sync runs: the new page shows the cycle running
// and then its outcome, and cannot start a second one meanwhile.
TEST_F(ProfileStateTest, PageOpenedDuringACycleShowsItRunning) {
    useUtc();
    signInAda();
    runTask(sync.enableBookmarks(true));
    auto first = makeState();
    // The first page starts a sync and is destroyed while the cycle still runs.
    Running cycle(first->syncNow());
    first.reset();

    auto reopened = makeState();
    // A new page follows the running cycle: it is busy at once and offers no Sync now.
    Running following(reopened->followRunningSync());
    EXPECT_TRUE(reopened->busy());
    EXPECT_FALSE(reopened->canSyncNow());
    // Even asked directly, the engine joins the running cycle instead of starting another.
    Running again(sync.syncNow());
    ASSERT_TRUE(following.waitForEnd());
    ASSERT_TRUE(cycle.waitForEnd());
    ASSERT_TRUE(again.waitForEnd());

    EXPECT_FALSE(reopened->busy());
    EXPECT_EQ(reopened->lastSyncText(), "T:ui_last_sync: 2023-11-14 22:13:20.000");
    std::size_t pulls = 0;
    for (const auto& request : service.requests()) {
        pulls += request.method == "GET" && request.path.starts_with("/api/account/browser/sync");
    }
    // Three runs but only one GET to the sync path: the follower and the direct call both joined
    // the first cycle.
    EXPECT_EQ(pulls, 1u);

    // With no cycle running, opening the page shows nothing running.
    auto idle = makeState();
    // With no cycle running, following one ends at once and leaves the state idle.
    runTask(idle->followRunningSync());
    EXPECT_FALSE(idle->busy());
}

TEST_F(ProfileStateTest, SwitchesAreRefusedWithoutASession) {
    auto state = makeState();
    int redraws = 0;
    state->changed.connect([&] { ++redraws; });
    // Without a session, switching preferences sync on is refused.
    runTask(state->setPreferencesSync(true));
    EXPECT_FALSE(state->preferencesSyncOn());
    EXPECT_EQ(redraws, 1);  // so that the switch flips back
}

TEST_F(ProfileStateTest, SignOutWithoutNetworkStillSignsOutButKeepsSyncState) {
    signInAda();
    runTask(sync.enableBookmarks(true));
    auto state = makeState();
    // The logout request's connection is dropped.
    service.scriptOnce("/api/account/logout", ScriptedResponse{.closeConnection = true});
    runTask(state->signOut());
    EXPECT_FALSE(state->signedIn());
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(state->error(), std::nullopt);
    // The local session is removed from the keyring even though the service never answered.
    EXPECT_EQ(runTask(secrets.read(BrowserAccountService::sessionKey)), std::nullopt);
    // The service never heard of it, so the sync state is not reset.
    EXPECT_TRUE(sync.bookmarksEnabled());
}

TEST_F(ProfileStateTest, SignOutResetsSyncState) {
    signInAda();
    runTask(sync.enableBookmarks(true));
    auto state = makeState();
    // A logout that the service answered resets sync and writes false to the stored preference.
    runTask(state->signOut());
    EXPECT_FALSE(state->signedIn());
    EXPECT_FALSE(sync.bookmarksEnabled());
    EXPECT_EQ(preferences.getBool("sync_bookmarks_enabled"), false);
}

TEST_F(ProfileStateTest, DevicesAreShownInOrderAndRefusalsOnThePage) {
    signInAda();
    // A second session for the same user makes two devices.
    service.createSession("ada", "windows");
    auto state = makeState();
    runTask(state->showDevices());
    ASSERT_TRUE(devices.has_value());
    ASSERT_EQ(devices->size(), 2u);
    EXPECT_FALSE(state->busy());

    devices.reset();
    // A service refusal shows its code on the page and opens no sheet.
    service.scriptOnce("/api/account/browser/devices",
                       ScriptedResponse::json(401, {{"ok", false}, {"error", "session_expired"}}));
    runTask(state->showDevices());
    EXPECT_EQ(state->error(), "session_expired");
    EXPECT_FALSE(devices.has_value());

    // Neither a sheet nor a message for a failure of the connection.
    service.scriptOnce("/api/account/browser/devices", ScriptedResponse{.closeConnection = true});
    // A connection failure leaves showDevices as an exception, and no sheet is shown.
    EXPECT_ANY_THROW(runTask(state->showDevices()));
    EXPECT_FALSE(devices.has_value());
}

TEST_F(ProfileStateTest, ManagementOpensInTheTabAfterClosingThePage) {
    auto state = makeState();
    // Signed out, management closes the page and navigates to the public support page without
    // sending any request.
    runTask(state->manage());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(navigated, std::vector<std::string>{service.origin() + "/en/support/account/"});
    EXPECT_EQ(service.requests().size(), 0u);

    signInAda();
    // Traditional Chinese maps to zh, and the ticket request carries the zh support path.
    language = "zh-Hant";
    navigated.clear();
    state = makeState();
    runTask(state->manage());
    ASSERT_EQ(navigated.size(), 1u);
    EXPECT_TRUE(
        navigated[0].starts_with(service.origin() + "/api/account/web-sso/exchange?ticket="))
        << navigated[0];
    EXPECT_NE(service.lastRequest().body.find("/zh/support/account/"), std::string::npos);

    // The ticket answer names an exchange URL on another host.
    service.scriptOnce(
        "/api/account/browser/web-sso/ticket",
        ScriptedResponse::json(200, {{"ok", true}, {"exchange_url", "https://evil.example/x"}}));
    runTask(state->manage());
    EXPECT_EQ(state->error(), "account_unavailable");
    // The URL on another host ends in account_unavailable, and the page is closed in this case
    // too.
    EXPECT_EQ(closed, 2);
    EXPECT_FALSE(state->busy());
}

TEST_F(ProfileStateTest, QuickRegistrationWorksWhileBusy) {
    language = "ja";
    auto state = makeState();
    state->usernameController = "ada";
    state->passwordController = "secret";
    // The 300 ms delay keeps the sign-in busy while registration is opened.
    service.scriptOnce("/api/account/login",
                       ScriptedResponse{.status = 503,
                                        .body = R"({"ok":false,"error":"maintenance"})",
                                        .delayBeforeHead = std::chrono::milliseconds(300)});
    Running signIn(state->signIn());
    ASSERT_TRUE(state->busy());
    // Opening registration does not wait: the page closes and the tab navigates to the Japanese
    // registration page at once.
    state->openOfficial();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(navigated, std::vector<std::string>{service.origin() + "/ja/register/"});
    ASSERT_TRUE(signIn.waitForEnd());
    // The sign-in still ends afterwards and shows the service's code.
    EXPECT_EQ(state->error(), "maintenance");
}

TEST_F(ProfileStateTest, OperationEndingAfterThePageClosedTouchesNothing) {
    auto state = makeState();
    state->usernameController = "ada";
    state->passwordController = "secret";
    service.scriptOnce("/api/account/login",
                       ScriptedResponse{.status = 503,
                                        .body = R"({"ok":false,"error":"maintenance"})",
                                        .delayBeforeHead = std::chrono::milliseconds(200)});
    int redraws = 0;
    state->changed.connect([&] { ++redraws; });
    Running signIn(state->signIn());
    // The single redraw so far is the one for going busy.
    ASSERT_EQ(redraws, 1);
    // From now on the shown hook reports false. The sign-in's end must then leave everything as it
    // was: still busy, no error, the password kept and no further redraw.
    shown = false;
    ASSERT_TRUE(signIn.waitForEnd());
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(state->busy());
    EXPECT_EQ(state->error(), std::nullopt);
    EXPECT_EQ(state->passwordController, "secret");
}

TEST_F(ProfileStateTest, SignInFinishesItsSyncResetAfterThePageIsGone) {
    runTask(account.clearLocal());
    // Preferences sync is on before signing in, so the reset can be seen.
    preferences.put("sync_preferences_enabled", true);
    runTask(sync.load());
    auto state = makeState();
    state->usernameController = "ada";
    state->passwordController = "secret";
    Running signIn(state->signIn());
    // Destroying the state during sign-in must cancel neither the sign-in nor the sync reset that
    // follows it.
    state.reset();
    ASSERT_TRUE(signIn.waitForEnd());
    EXPECT_TRUE(account.profile().has_value());
    EXPECT_FALSE(sync.preferencesEnabled());
}

}  // namespace
}  // namespace quillfern
