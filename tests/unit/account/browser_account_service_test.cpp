#include "account/browser_account_service.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "account/account_transport_error.h"
#include "account/account_type_error.h"
#include "support/account_service_under_test.h"
#include "support/account_test_service.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using test::AccountTestService;
using test::ScriptedResponse;

// The client's limits against the loopback services: no case here waits for one to pass, and
// a loaded machine may take seconds to answer what takes milliseconds alone.
constexpr auto kLoopbackTimeout = 30s;

const std::string loginPath = "/api/account/login";
const std::string mfaPath = "/api/account/login/mfa";
const std::string profilePath = "/api/account/browser/profile";
const std::string devicesPath = "/api/account/browser/devices";
const std::string ticketPath = "/api/account/browser/web-sso/ticket";
const std::string syncPath = "/api/account/browser/sync";
const char* sessionKey = "quillfern_browser_account_session_v1";

// An origin where nothing listens: the network is "down".
std::string unreachableOrigin() {
    AccountTestService gone;
    return gone.origin();
}

template <typename T>
void expectRefusal(Task<T> task, const std::string& code, int status) {
    try {
        test::runTask(std::move(task));
        ADD_FAILURE() << "expected " << code << " (" << status << ")";
    } catch (const BrowserAccountError& error) {
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(error.status(), status);
    }
}

class BrowserAccountServiceTest : public ::testing::Test {
  protected:
    BrowserAccountServiceTest() {
        service.addUser({"alice", "correct horse", "a***@example.com", std::nullopt});
        service.addUser({"bob", "   ", "b***@example.com", std::nullopt});
        service.addUser({"carol", "secret", "c***@example.com", "123456"});
    }

    BrowserAccountOptions options(std::string origin = {}) const {
        return {origin.empty() ? service.origin() : origin, AccountTestService::caFile(),
                kLoopbackTimeout, kLoopbackTimeout};
    }

    std::optional<std::string> storedToken() const {
        const auto entry = store.entries.find(sessionKey);
        return entry == store.entries.end() ? std::nullopt : std::optional(entry->second);
    }

    void signIn(const std::string& username = "alice",
                const std::string& password = "correct horse") {
        ASSERT_TRUE(test::runTask(client.login(username, password)) || username == "carol");
    }

    static bool hasHeader(const test::RecordedRequest& request, const std::string& bearer) {
        for (const auto& [name, value] : request.headers) {
            if (name == "Authorization" && value == bearer) {
                return true;
            }
        }
        return false;
    }

    // The session tokens of every profile request so far, each once, in order: a sign-in's
    // token is first used to load its profile.
    std::vector<std::string> sessionTokensSeen() const {
        std::vector<std::string> tokens;
        for (const auto& request : service.requests()) {
            for (const auto& [name, value] : request.headers) {
                if (request.path == profilePath && name == "Authorization" &&
                    std::find(tokens.begin(), tokens.end(), value.substr(7)) == tokens.end()) {
                    tokens.push_back(value.substr(7));
                }
            }
        }
        return tokens;
    }

    AccountTestService service;
    test::MemorySecureStore store;
    BrowserAccountService client{store, options()};
};

TEST_F(BrowserAccountServiceTest, LoginSendsTheTrimmedNameAndFixedMembersInOrder) {
    signIn("  alice\t", "correct horse");
    EXPECT_EQ(service.requests().front().body,
              R"({"username":"alice","password":"correct horse","login_purpose":"WEB_ACCOUNT_2FA",)"
              R"("client_context":"QUILLFERN_BROWSER_MACOS","client_platform":"macos"})");
}

TEST_F(BrowserAccountServiceTest, BlankCredentialsAreRefusedBeforeAnyRequest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"   ", "correct horse"}, {"", "correct horse"}, {"alice", ""}, {"\u3000\n", "x"}};
    for (const auto& [username, password] : cases) {
        SCOPED_TRACE(username + "/" + password);
        expectRefusal(client.login(username, password), "invalid_credentials", 400);
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(BrowserAccountServiceTest, PasswordIsSentAsTyped) {
    signIn("bob", "   ");
    EXPECT_EQ(Json::parse(service.requests().front().body)["password"], "   ");
}

TEST_F(BrowserAccountServiceTest, SecondFactorRetriesWithTheSameChallenge) {
    EXPECT_FALSE(test::runTask(client.login("carol", "secret")));
    const auto challenge = client.pendingChallengeId();
    ASSERT_TRUE(challenge);
    EXPECT_FALSE(client.hasSession());

    expectRefusal(client.completeLogin("000000"), "otp_invalid", 401);
    EXPECT_EQ(client.pendingChallengeId(), challenge);
    EXPECT_FALSE(client.hasSession());

    test::runTask(client.completeLogin(" 123456 "));
    EXPECT_TRUE(client.hasSession());
    EXPECT_EQ(client.pendingChallengeId(), std::nullopt);
    EXPECT_EQ(client.profile()->username, "carol");
    EXPECT_EQ(storedToken(), client.sessionToken());

    std::vector<Json> attempts;
    for (const auto& request : service.requests()) {
        if (request.path == mfaPath) {
            attempts.push_back(Json::parse(request.body));
        }
    }
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0].dump(),
              R"({"auth_challenge_id":")" + *challenge + R"(","otp_code":"000000"})");
    EXPECT_EQ(attempts[1]["auth_challenge_id"], *challenge);
    EXPECT_EQ(attempts[1]["otp_code"], "123456");
}

TEST_F(BrowserAccountServiceTest, SecondStepWithoutChallengeIsRefused) {
    expectRefusal(client.completeLogin("123456"), "challenge_invalid", 400);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(BrowserAccountServiceTest, SecondFactorAnswerNeedsATextChallenge) {
    const std::vector<std::pair<const char*, Json>> unusable = {
        {"absent", Json{{"ok", true}, {"status", "mfa_required"}}},
        {"null", Json{{"ok", true}, {"status", "mfa_required"}, {"challenge_id", nullptr}}},
        {"empty", Json{{"ok", true}, {"status", "mfa_required"}, {"challenge_id", ""}}},
    };
    for (const auto& [name, answer] : unusable) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(test::runTask(client.login("carol", "secret")));
        service.scriptOnce(loginPath, ScriptedResponse::json(200, answer));
        expectRefusal(client.login("carol", "secret"), "account_unavailable", 200);
        EXPECT_EQ(client.pendingChallengeId(), std::nullopt) << "no code step that cannot succeed";
    }

    EXPECT_FALSE(test::runTask(client.login("carol", "secret")));
    const auto pending = client.pendingChallengeId();
    service.scriptOnce(loginPath,
                       ScriptedResponse::json(
                           200, {{"ok", true}, {"status", "mfa_required"}, {"challenge_id", 42}}));
    EXPECT_THROW(test::runTask(client.login("carol", "secret")), AccountTypeError);
    EXPECT_EQ(client.pendingChallengeId(), pending);
}

TEST_F(BrowserAccountServiceTest, SessionTokenMustBe20To512Characters) {
    service.scriptAlways(profilePath,
                         ScriptedResponse::json(
                             200, {{"ok", true}, {"username", "alice"}, {"email_masked", "a***"}}));
    const std::vector<std::pair<std::size_t, bool>> cases = {
        {19, false}, {20, true}, {512, true}, {513, false}};
    for (const auto& [length, accepted] : cases) {
        SCOPED_TRACE(length);
        test::runTask(client.clearLocal());
        const std::string token(length, 't');
        service.scriptOnce(loginPath,
                           ScriptedResponse::json(200, {{"ok", true}, {"session_token", token}}));
        if (accepted) {
            EXPECT_TRUE(test::runTask(client.login("alice", "correct horse")));
            EXPECT_EQ(client.sessionToken(), token);
            EXPECT_EQ(storedToken(), token);
        } else {
            expectRefusal(client.login("alice", "correct horse"), "account_unavailable", 200);
            EXPECT_FALSE(client.hasSession());
            EXPECT_EQ(storedToken(), std::nullopt);
        }
    }
    // A token that is not text at all is refused in the same way.
    service.scriptOnce(loginPath,
                       ScriptedResponse::json(200, {{"ok", true}, {"session_token", 7}}));
    expectRefusal(client.login("alice", "correct horse"), "account_unavailable", 200);
}

TEST_F(BrowserAccountServiceTest, ProfileMembersOfAnotherTypeBecomeEmpty) {
    service.scriptOnce(
        profilePath,
        ScriptedResponse::json(200, {{"ok", true}, {"username", 12345}, {"email_masked", "a***"}}));
    signIn();
    EXPECT_EQ(client.profile(), (BrowserAccountProfile{"", "a***"}));
}

TEST_F(BrowserAccountServiceTest, FailedProfileOrKeyringWriteKeepsTheEarlierSession) {
    signIn();
    const auto earlier = client.sessionToken();

    service.scriptOnce(profilePath, ScriptedResponse::json(503, {{"error", "maintenance"}}));
    expectRefusal(client.login("alice", "correct horse"), "maintenance", 503);
    EXPECT_EQ(client.sessionToken(), earlier);
    EXPECT_EQ(storedToken(), earlier);

    store.failWrites = true;
    EXPECT_THROW(test::runTask(client.login("alice", "correct horse")), SecureStoreError);
    EXPECT_EQ(client.sessionToken(), earlier);
    EXPECT_EQ(storedToken(), earlier);
    const auto refused = sessionTokensSeen().back();
    EXPECT_NE(refused, earlier);
    EXPECT_FALSE(service.hasSession(refused)) << "the session the keyring refused is ended";
    EXPECT_TRUE(service.hasSession(*earlier));
}

// The window's start-up restore still waits for the service when the user signs in: its late
// answer, whatever it is, concerns a session that is no longer the current one.
TEST_F(BrowserAccountServiceTest, RestoreAnsweringAfterASignInChangesNothing) {
    const std::vector<std::pair<const char*, Json>> lateAnswers = {
        {"rejected", Json{{"error", "authentication_required"}}},
        {"accepted", Json{{"ok", true}, {"username", "alice"}, {"email_masked", "a***"}}},
    };
    for (const auto& [name, answer] : lateAnswers) {
        SCOPED_TRACE(name);
        test::runTask(client.clearLocal());
        const std::string stored = service.createSession("alice");
        store.entries[sessionKey] = stored;
        const int status = answer.contains("ok") ? 200 : 401;
        auto hold = std::make_shared<test::ResponseHold>();
        service.intercept(
            [&, answer](const test::RecordedRequest& request) -> std::optional<ScriptedResponse> {
                if (request.path != profilePath || !hasHeader(request, "Bearer " + stored)) {
                    return std::nullopt;
                }
                auto late = ScriptedResponse::json(status, answer);
                late.hold = hold;
                return late;
            });
        bool restored = false;
        test::startDetached([](BrowserAccountService& client, bool& restored) -> Task<void> {
            try {
                co_await client.restore();
            } catch (const std::exception&) {
                // The window ignores restore's failures; what matters is what it changed.
            }
            restored = true;
        }(client, restored));
        ASSERT_TRUE(test::iterateUntil([&] { return service.requestCount(profilePath) > 0; }));
        signIn("carol", "secret");
        ASSERT_FALSE(client.profile()) << "carol needs a second factor";
        test::runTask(client.completeLogin("123456"));
        hold->release();
        ASSERT_TRUE(test::iterateUntil([&] { return restored; }));

        EXPECT_EQ(client.profile(), (BrowserAccountProfile{"carol", "c***@example.com"}));
        EXPECT_EQ(storedToken(), client.sessionToken());
        EXPECT_TRUE(service.hasSession(*client.sessionToken()));
        service.clearScripts();
    }
}

TEST_F(BrowserAccountServiceTest, RestoreWithoutStoredTokenMakesNoRequest) {
    EXPECT_EQ(test::runTask(client.restore()), std::nullopt);
    EXPECT_FALSE(client.hasSession());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(BrowserAccountServiceTest, RestoreKeepsTheSessionWhenTheServiceCannotBeReached) {
    store.entries[sessionKey] = "a-token-that-may-still-be-good";
    BrowserAccountService offline(store, options(unreachableOrigin()));
    EXPECT_THROW(test::runTask(offline.restore()), AccountTransportError);
    EXPECT_EQ(offline.sessionToken(), "a-token-that-may-still-be-good");
    EXPECT_EQ(offline.profile(), std::nullopt);
    EXPECT_EQ(storedToken(), "a-token-that-may-still-be-good");
}

TEST_F(BrowserAccountServiceTest, RestoreKeepsTheSessionOnAnyOtherRefusal) {
    store.entries[sessionKey] = service.createSession("alice");
    service.scriptOnce(profilePath, ScriptedResponse::json(403, {{"error", "forbidden"}}));
    expectRefusal(client.restore(), "forbidden", 403);
    EXPECT_TRUE(client.hasSession());
    EXPECT_TRUE(storedToken());
}

TEST_F(BrowserAccountServiceTest, LogoutForgetsLocallyThenEndsTheServiceSession) {
    signIn();
    const std::string token = *client.sessionToken();
    test::runTask(client.logout());

    EXPECT_FALSE(client.hasSession());
    EXPECT_EQ(client.profile(), std::nullopt);
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_FALSE(service.hasSession(token));
    const auto& request = service.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/account/logout");
    EXPECT_EQ(request.body, "{}");
}

TEST_F(BrowserAccountServiceTest, LogoutWithoutNetworkStillForgetsLocally) {
    store.entries[sessionKey] = "a-token-of-a-session-elsewhere";
    BrowserAccountService offline(store, options(unreachableOrigin()));
    EXPECT_THROW(test::runTask(offline.restore()), AccountTransportError);
    ASSERT_TRUE(offline.hasSession());

    EXPECT_THROW(test::runTask(offline.logout()), AccountTransportError);
    EXPECT_FALSE(offline.hasSession());
    EXPECT_EQ(storedToken(), std::nullopt);
}

TEST_F(BrowserAccountServiceTest, LogoutWhenSignedOutMakesNoRequest) {
    test::runTask(client.logout());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(BrowserAccountServiceTest, DeviceListKeepsOnlyObjects) {
    signIn();
    const std::vector<std::pair<Json, std::size_t>> cases = {
        {Json{{"ok", true}}, 0},
        {Json{{"ok", true}, {"devices", nullptr}}, 0},
        {Json{{"ok", true}, {"devices", {"phone", {{"platform", 1}}, {{"current", true}}}}}, 2},
    };
    for (const auto& [answer, count] : cases) {
        SCOPED_TRACE(answer.dump());
        service.scriptOnce(devicesPath, ScriptedResponse::json(200, answer));
        const auto devices = test::runTask(client.devices());
        EXPECT_EQ(devices.size(), count);
        for (const auto& device : devices) {
            EXPECT_TRUE(device.is_object());
        }
    }
    service.scriptOnce(devicesPath,
                       ScriptedResponse::json(200, {{"ok", true}, {"devices", "phone"}}));
    EXPECT_THROW(test::runTask(client.devices()), AccountTypeError);
}

TEST_F(BrowserAccountServiceTest, RefusalOutsideRestoreLeavesTheSession) {
    signIn();
    service.scriptOnce(devicesPath,
                       ScriptedResponse::json(401, {{"error", "authentication_required"}}));
    expectRefusal(client.devices(), "authentication_required", 401);
    EXPECT_TRUE(client.hasSession());
    EXPECT_TRUE(storedToken());
}

TEST_F(BrowserAccountServiceTest, CallsThatNeedASessionRefuseWithoutOne) {
    expectRefusal(client.devices(), "authentication_required", 401);
    expectRefusal(client.pullSync(0), "authentication_required", 401);
    expectRefusal(client.pushSync(Json::array({{{"kind", "preference"}}})),
                  "authentication_required", 401);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(BrowserAccountServiceTest, SignedOutManagementLinkIsThePublicPage) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"zh-Hant", "/zh/support/account/"}, {"zh", "/zh/support/account/"},
        {"ja", "/ja/support/account/"},      {"ja-JP", "/ja/support/account/"},
        {"de", "/en/support/account/"},      {"en", "/en/support/account/"},
        {"", "/en/support/account/"}};
    for (const auto& [language, target] : cases) {
        EXPECT_EQ(test::runTask(client.accountManagementUrl(language)), service.origin() + target)
            << language;
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(BrowserAccountServiceTest, SignedInManagementLinkIsTheServicesExchangeAddress) {
    signIn();
    const std::string url = test::runTask(client.accountManagementUrl("zh-Hant"));
    EXPECT_TRUE(url.starts_with(service.origin() + "/api/account/web-sso/exchange?ticket=")) << url;
    EXPECT_EQ(service.lastRequest().path, ticketPath);
    EXPECT_EQ(service.lastRequest().body, R"({"target_path":"/zh/support/account/"})");
}

TEST_F(BrowserAccountServiceTest, ManagementLinkOffTheServiceOriginIsRefused) {
    signIn();
    const std::string exchange = "/api/account/web-sso/exchange?ticket=t1";
    const std::string host = "127.0.0.1";
    const std::string port = service.origin().substr(service.origin().rfind(':') + 1);
    const std::vector<std::pair<const char*, Json>> cases = {
        {"another host", "https://127.0.0.2:" + port + exchange},
        {"another port", "https://" + host + ":8443" + exchange},
        {"default port", "https://" + host + exchange},
        {"longer path", service.origin() + "/api/account/web-sso/exchange-more?ticket=t1"},
        {"path below", service.origin() + "/api/account/web-sso/exchange/x?ticket=t1"},
        {"fragment", service.origin() + exchange + "#top"},
        {"user name", "https://user@" + host + ":" + port + exchange},
        {"http", "http://" + host + ":" + port + exchange},
        {"relative", exchange},
        {"empty", ""},
        {"not text", 42},
        {"absent", nullptr},
    };
    for (const auto& [name, url] : cases) {
        SCOPED_TRACE(name);
        Json answer = {{"ok", true}};
        if (!url.is_null()) {
            answer["exchange_url"] = url;
        }
        service.scriptOnce(ticketPath, ScriptedResponse::json(200, answer));
        expectRefusal(client.accountManagementUrl("en"), "account_unavailable", 200);
    }
}

TEST_F(BrowserAccountServiceTest, SyncCallsPageThroughTheChangeLog) {
    signIn();
    service.setSyncPageSize(2);
    for (int i = 0; i < 3; ++i) {
        service.appendChange(
            "alice", {{"kind", "preference"}, {"value", {{"key", "theme"}, {"value", "dark"}}}});
    }
    const Json first = test::runTask(client.pullSync(0));
    EXPECT_EQ(first["changes"].size(), 2u);
    EXPECT_EQ(first["has_more"], true);
    const Json second = test::runTask(client.pullSync(first["cursor"].get<std::int64_t>()));
    EXPECT_EQ(second["changes"].size(), 1u);
    EXPECT_EQ(second["has_more"], false);
    EXPECT_EQ(service.lastRequest().path, syncPath + "?cursor=2");

    const Json change = {{"kind", "bookmark"}, {"value", {{"bookmark_id", "b"}}}};
    test::runTask(client.pushSync(Json::array({change})));
    EXPECT_EQ(service.lastRequest().body, Json({{"changes", {change}}}).dump());
    EXPECT_EQ(service.changes("alice").back(), change);
}

TEST_F(BrowserAccountServiceTest, SyncCallsCheckTheirArgumentsBeforeAnyRequest) {
    signIn();
    const auto before = service.requests().size();
    expectRefusal(client.pullSync(-1), "cursor_invalid", 400);
    expectRefusal(client.pushSync(Json(std::vector<Json>(51, Json::object()))), "too_many_changes",
                  400);
    EXPECT_EQ(service.requests().size(), before);
    EXPECT_NO_THROW(test::runTask(client.pushSync(Json(std::vector<Json>(50, Json::object())))));
}

// What the client does with real sessions, against each service: the test service and the
// real server on both of its stores.
class AccountClientAgainstService : public ::testing::TestWithParam<test::ServiceKind> {
  protected:
    void SetUp() override {
        if (const std::string reason = service->unavailable(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        service->addUser("alice", "correct horse");
        service->addUser("bob", "battery staple");
    }

    BrowserAccountOptions options() const {
        return {service->origin(), service->caFile(), kLoopbackTimeout, kLoopbackTimeout};
    }
    std::optional<std::string> storedToken() const {
        const auto entry = store.entries.find(sessionKey);
        return entry == store.entries.end() ? std::nullopt : std::optional(entry->second);
    }

    std::unique_ptr<test::AccountServiceUnderTest> service = test::startAccountService(GetParam());
    test::MemorySecureStore store;
    BrowserAccountService client{store, options()};
};

TEST_P(AccountClientAgainstService, LoginSignsInStoresTheTokenAndLoadsTheProfile) {
    ASSERT_TRUE(test::runTask(client.login("  alice\t", "correct horse")));
    ASSERT_TRUE(client.hasSession());
    EXPECT_EQ(storedToken(), client.sessionToken());
    EXPECT_TRUE(service->hasSession(*client.sessionToken()));
    EXPECT_EQ(client.profile(), (BrowserAccountProfile{"alice", "a***@example.com"}));
    EXPECT_EQ(client.pendingChallengeId(), std::nullopt);
}

TEST_P(AccountClientAgainstService, RefusedLoginChangesNothing) {
    expectRefusal(client.login("alice", "wrong"), "invalid_credentials", 401);
    EXPECT_FALSE(client.hasSession());
    EXPECT_EQ(storedToken(), std::nullopt);
}

// Two sign-ins at once (the page closed and opened again during the first): they run one
// after the other, the later one's session stays, and the earlier one's is ended.
TEST_P(AccountClientAgainstService, TwoSignInsAtOnceLeaveOneSessionAndNoOrphan) {
    int finished = 0;
    auto signInDetached = [&](std::string user, std::string password) {
        test::startDetached([](BrowserAccountService& client, std::string user,
                               std::string password, int& finished) -> Task<void> {
            co_await client.login(user, password);
            ++finished;
        }(client, std::move(user), std::move(password), finished));
    };
    signInDetached("alice", "correct horse");
    signInDetached("bob", "battery staple");
    ASSERT_TRUE(test::iterateUntil([&] { return finished == 2; }));

    EXPECT_EQ(client.profile(), (BrowserAccountProfile{"bob", "b***@example.com"}));
    EXPECT_EQ(storedToken(), client.sessionToken());
    // Alice's first session was ended: a new one is her only device.
    test::MemorySecureStore otherStore;
    BrowserAccountService other{otherStore, options()};
    ASSERT_TRUE(test::runTask(other.login("alice", "correct horse")));
    EXPECT_EQ(test::runTask(other.devices()).size(), 1u);
}

TEST_P(AccountClientAgainstService, RestoreLoadsTheProfileOfTheStoredSession) {
    store.entries[sessionKey] = service->createSession("alice", "macos");
    const auto profile = test::runTask(client.restore());
    EXPECT_EQ(profile, (BrowserAccountProfile{"alice", "a***@example.com"}));
    EXPECT_EQ(client.profile(), profile);
    EXPECT_EQ(client.sessionToken(), store.entries[sessionKey]);
}

TEST_P(AccountClientAgainstService, RestoreDropsASessionTheServiceRejects) {
    store.entries[sessionKey] = "a-token-the-service-forgot-long-ago";
    expectRefusal(client.restore(), "authentication_required", 401);
    EXPECT_FALSE(client.hasSession());
    EXPECT_EQ(storedToken(), std::nullopt);
}

TEST_P(AccountClientAgainstService, LogoutEndsTheSessionOnTheService) {
    ASSERT_TRUE(test::runTask(client.login("alice", "correct horse")));
    const std::string token = *client.sessionToken();
    test::runTask(client.logout());
    EXPECT_FALSE(client.hasSession());
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_FALSE(service->hasSession(token));
}

TEST_P(AccountClientAgainstService, DevicesListTheAccountsSessionsWithTheCallerMarked) {
    service->createSession("alice", "windows");
    service->createSession("bob", "linux");
    ASSERT_TRUE(test::runTask(client.login("alice", "correct horse")));

    const auto devices = test::runTask(client.devices());
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]["platform"], "windows");
    EXPECT_EQ(devices[0]["current"], false);
    EXPECT_EQ(devices[1]["platform"], "macos");
    EXPECT_EQ(devices[1]["current"], true);
}

INSTANTIATE_TEST_SUITE_P(Services, AccountClientAgainstService, test::everyAccountService,
                         test::serviceName);

}  // namespace
}  // namespace quillfern
