// The account server's JSON API over real HTTPS on loopback: every refusal code, the second
// factor, throttling, tickets, devices and sign-out.
#include <gtest/gtest.h>

#include <regex>

#include "server_fixture.h"

using namespace quillfern::test;
using Json = nlohmann::ordered_json;

namespace {

// The password every account in these cases gets; the fixture's sign-ins and the second-factor and
// throttling cases all use it.
const std::string password = "correct horse";

// Each case runs once per store named in the instantiation at the end, on a fresh server with a
// fresh store; ServerFixture's SetUp skips the case when the chosen database can't be reached.
class AccountApi : public ServerFixture, public ::testing::WithParamInterface<ServerStorage> {
  protected:
    // Every case starts with one account, alice, without a second factor.
    AccountApi() : ServerFixture(GetParam()) { addUser("alice", password); }
};

// A bookmark change that passes the server's checks, so a case can break one member at a time;
// `updatedAt` sets its time.
Json bookmark(const std::string& id, std::int64_t updatedAt) {
    return {{"kind", "bookmark"},
            {"value",
             {{"bookmark_id", id},
              {"title", "T"},
              {"url", "https://example.com/"},
              {"folder_id", ""},
              {"sort_order", 0},
              {"created_at", 1},
              {"updated_at", updatedAt},
              {"deleted", false}}}};
}

// An object whose one member holds `depth` nested empty arrays: nested(20) gives 21 containers,
// far beyond the eight that JsonBody accepts in server_rules_test.
std::string nested(int depth) {
    return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

}  // namespace

// Every refusal must bring its status, an error code of lowercase letters and underscores, and ok
// false; sending them all on one signed-in session also shows afterwards that none of them ended
// it.
TEST_P(AccountApi, EveryRefusalHasItsStatusAndCode) {
    const std::string token = signIn("alice", password);
    const std::string bearer = "Bearer " + token;
    const std::string uuid = "3f2a9c1e-07b4-4d2a-9e1f-5b6c7d8e9fa0";
    Json tooMany = {{"changes", Json::array()}};
    // Fifty-one copies of one valid change: only the count, one over fifty, makes this
    // too_many_changes.
    for (int i = 0; i < 51; ++i) {
        tooMany["changes"].push_back(bookmark(uuid, 5));
    }
    Json badUrl = bookmark(uuid, 5);
    badUrl["value"]["url"] = "javascript:alert(1)";
    Json userInfo = bookmark(uuid, 5);
    userInfo["value"]["url"] = "https://user:pw@example.com/";
    Json fractionalTime = bookmark(uuid, 5);
    fractionalTime["value"]["updated_at"] = 1.5;
    const Json wrongTheme = {{"kind", "preference"},
                             {"value", {{"key", "theme"}, {"value", "pink"}, {"updated_at", 1}}}};

    struct Case {
        std::string name;
        ServerCall call;
        int status;
        std::string code;
    };
    // Builds a POST that carries alice's bearer token unless `withToken` is false, as the sign-in
    // and logout cases need.
    const auto post = [&](std::string path, std::string body, bool withToken = true) {
        ServerCall call{"POST", std::move(path), std::move(body)};
        if (withToken) {
            call.headers.emplace_back("Authorization", bearer);
        }
        return call;
    };
    // Builds a GET with exactly the Authorization header given; an empty string sends none, so the
    // profile case can test a missing header.
    const auto get = [&](std::string path, std::string authorization) {
        ServerCall call{"GET", std::move(path)};
        if (!authorization.empty()) {
            call.headers.emplace_back("Authorization", authorization);
        }
        return call;
    };
    // A blank name gets 400 with invalid_credentials, while a wrong password or unknown name gets
    // 401 with that same code; a cursor must be a plain non-negative integer, so -1, 1e3 and a
    // missing one are all refused; a body of 300 KiB gets 413.
    const std::vector<Case> cases{
        {"body not JSON", post("/api/account/login", "username=alice", false), 400,
         "invalid_request"},
        {"body an array", post("/api/account/login", "[]", false), 400, "invalid_request"},
        {"password missing", post("/api/account/login", R"({"username":"alice"})", false), 400,
         "invalid_request"},
        {"password a number",
         post("/api/account/login", R"({"username":"alice","password":1})", false), 400,
         "invalid_request"},
        {"name blank", post("/api/account/login", R"({"username":"   ","password":"x"})", false),
         400, "invalid_credentials"},
        {"wrong password",
         post("/api/account/login", R"({"username":"alice","password":"wrong"})", false), 401,
         "invalid_credentials"},
        {"unknown user",
         post("/api/account/login", R"({"username":"nobody","password":"x"})", false), 401,
         "invalid_credentials"},
        {"unknown challenge",
         post("/api/account/login/mfa", R"({"auth_challenge_id":"c","otp_code":"123456"})", false),
         400, "challenge_invalid"},
        {"profile without token", get("/api/account/browser/profile", ""), 401,
         "authentication_required"},
        {"profile with unknown token",
         get("/api/account/browser/profile", "Bearer qfs_unknown_token_1234"), 401,
         "authentication_required"},
        {"devices with a basic header", get("/api/account/browser/devices", "Basic YTpi"), 401,
         "authentication_required"},
        {"logout without token", post("/api/account/logout", "{}", false), 401,
         "authentication_required"},
        {"ticket for another page",
         post("/api/account/browser/web-sso/ticket", R"({"target_path":"//evil.example/"})"), 400,
         "target_invalid"},
        {"push without changes", post("/api/account/browser/sync", "{}"), 400, "changes_invalid"},
        {"push of none", post("/api/account/browser/sync", R"({"changes":[]})"), 400,
         "changes_invalid"},
        {"push of 51", post("/api/account/browser/sync", tooMany.dump()), 400, "too_many_changes"},
        {"javascript address",
         post("/api/account/browser/sync", Json{{"changes", {badUrl}}}.dump()), 400,
         "change_invalid"},
        {"address with user information",
         post("/api/account/browser/sync", Json{{"changes", {userInfo}}}.dump()), 400,
         "change_invalid"},
        {"fractional time",
         post("/api/account/browser/sync", Json{{"changes", {fractionalTime}}}.dump()), 400,
         "change_invalid"},
        {"unknown theme", post("/api/account/browser/sync", Json{{"changes", {wrongTheme}}}.dump()),
         400, "change_invalid"},
        {"negative cursor", get("/api/account/browser/sync?cursor=-1", bearer), 400,
         "cursor_invalid"},
        {"cursor not a number", get("/api/account/browser/sync?cursor=1e3", bearer), 400,
         "cursor_invalid"},
        {"no cursor", get("/api/account/browser/sync", bearer), 400, "cursor_invalid"},
        {"unknown endpoint", get("/api/account/browser/other", bearer), 404, "not_found"},
        {"login by GET", get("/api/account/login", ""), 405, "method_not_allowed"},
        {"body too large", post("/api/account/login", std::string(300 * 1024, ' '), false), 413,
         "body_too_large"},
        {"nesting too deep", post("/api/account/login", nested(20), false), 400, "invalid_request"},
        {"broken UTF-8",
         post("/api/account/login", "{\"username\":\"al\xff\",\"password\":\"x\"}", false), 400,
         "invalid_request"},
    };
    // A code must be one to 64 lowercase letters or underscores, whichever case produced it.
    const std::regex codePattern("^[a-z_]{1,64}$");
    for (const Case& c : cases) {
        const ServerAnswer answer = client.send(c.call);
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
        EXPECT_EQ(answer.error(), c.code) << c.name;
        EXPECT_TRUE(std::regex_match(answer.error(), codePattern)) << c.name;
        // value("ok", true) falls back to true, so an answer without ok fails this check instead
        // of passing it.
        EXPECT_EQ(answer.json().value("ok", true), false) << c.name;
    }
    // The token still works: none of the refusals touched the session.
    EXPECT_EQ(client.get("/api/account/browser/profile", token).status, 200);
}

// The name is sent padded and capitalised; the profile still reports alice, so sign-in matches on
// the canonical form tested in Usernames.
TEST_P(AccountApi, SignInAnswersTheWireMembers) {
    const ServerAnswer login = client.post("/api/account/login", loginBody("  Alice ", password));
    ASSERT_EQ(login.status, 200) << login.body;
    const Json body = login.json();
    EXPECT_EQ(body["ok"], true);
    const std::string token = body["session_token"];
    // Only bounds are checked on the token: 20 to 512 characters.
    EXPECT_GE(token.size(), 20u);
    EXPECT_LE(token.size(), 512u);

    const Json profile = client.get("/api/account/browser/profile", token).json();
    EXPECT_EQ(profile["ok"], true);
    EXPECT_EQ(profile["username"], "alice");
    EXPECT_EQ(profile["email_masked"], "a***@example.com");
}

// The manual clock starts at 1,800,000,000,000 ms, the start of a 30-second step, call it S, and
// moves only when the case advances it; the steps below are traced from there.
TEST_P(AccountApi, SecondFactorChallengeWrongCodeReplayAndExpiry) {
    // addUser returns the TOTP secret whenever secondFactor is true, so the optional holds a value
    // here.
    const std::string secret = *addUser("carol", password, true);
    // Starts a sign-in for carol, checks that it asks for the second factor without giving a
    // token, and returns the challenge id, or an empty string if none came.
    const auto startLogin = [&]() {
        const Json answer = client.post("/api/account/login", loginBody("carol", password)).json();
        EXPECT_EQ(answer["status"], "mfa_required");
        EXPECT_FALSE(answer.contains("session_token"));
        return answer.value("challenge_id", "");
    };
    const auto complete = [&](const std::string& challenge, const std::string& code) {
        return client.post("/api/account/login/mfa",
                           {{"auth_challenge_id", challenge}, {"otp_code", code}});
    };

    // A wrong code leaves the challenge pending; the right one (padded by blanks) signs in.
    const std::string challenge = startLogin();
    // A six-digit code that differs from the current one, so it is wrong at step S.
    const std::string wrongCode = currentCode(secret) == "000000" ? "111111" : "000000";
    ServerAnswer answer = complete(challenge, wrongCode);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.error(), "otp_invalid");
    // Blanks on both sides of the right code are accepted.
    answer = complete(challenge, " " + currentCode(secret) + " ");
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(client.get("/api/account/browser/profile", answer.json()["session_token"]).status,
              200);

    // The challenge was used up, and the code of this step signs in once only.
    EXPECT_EQ(complete(challenge, currentCode(secret)).error(), "challenge_invalid");
    // A fresh challenge at the same step S with the code that already signed in: refused as
    // otp_invalid, not challenge_invalid, so the challenge is live but the code is not taken a
    // second time.
    EXPECT_EQ(complete(startLogin(), currentCode(secret)).error(), "otp_invalid");

    // One step of drift either way is accepted.
    clock.advance(30'000);
    // Now at S+1: offset -1 is step S, whose code already signed in, so this 401 comes from reuse,
    // not from drift.
    EXPECT_EQ(complete(startLogin(), currentCode(secret, -1)).status, 401);  // used above
    // Offset +1 is step S+2, within the window, and signs in.
    EXPECT_EQ(complete(startLogin(), currentCode(secret, 1)).status, 200);

    // A challenge expires after five minutes.
    clock.advance(60'000);
    // After the 60-second advance the clock is at step S+3.
    const std::string late = startLogin();
    // One millisecond past five minutes, the challenge is gone even for the right code.
    clock.advance(5 * 60'000 + 1);
    EXPECT_EQ(complete(late, currentCode(secret)).error(), "challenge_invalid");

    // Five wrong codes end a challenge, even for the right code after them.
    const std::string guessed = startLogin();
    // Each of the five wrong codes is answered otp_invalid; after the fifth, the right code gets
    // challenge_invalid.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(complete(guessed, wrongCode).error(), "otp_invalid");
    }
    EXPECT_EQ(complete(guessed, currentCode(secret)).error(), "challenge_invalid");
}

// The throttling windows run on the fixture's manual clock, so the fifteen-minute wait below costs
// no time.
TEST_P(AccountApi, ThrottlesGuessingPerAccountAndPerAddress) {
    // Ten wrong passwords for alice; the eleventh attempt is refused even though its password is
    // right.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(client.post("/api/account/login", loginBody("alice", "guess")).status, 401);
    }
    ServerAnswer answer = client.post("/api/account/login", loginBody("alice", password));
    EXPECT_EQ(answer.status, 429);
    EXPECT_EQ(answer.error(), "too_many_attempts");
    // Only the presence of Retry-After is checked, not its value.
    EXPECT_TRUE(answer.headers.contains("retry-after"));

    // Just over fifteen minutes later, the account's lock has lapsed.
    clock.advance(15 * 60'000 + 1);
    EXPECT_EQ(client.post("/api/account/login", loginBody("alice", password)).status, 200);

    // Many names from one address: the address is stopped, whichever name it tries next.
    addUser("bob", password);
    // Fifty names that don't exist, all from the loopback address; their answers aren't checked,
    // only that bob, a real account with its right password, is refused afterwards.
    for (int i = 0; i < 50; ++i) {
        client.post("/api/account/login", loginBody("guess" + std::to_string(i), "x"));
    }
    EXPECT_EQ(client.post("/api/account/login", loginBody("bob", password)).error(),
              "too_many_attempts");
}

TEST_P(AccountApi, TicketWorksOnceOnTheServiceOriginAndExpires) {
    const std::string token = signIn("alice", password);
    // Asks for a ticket to the Japanese account page and returns the exchange URL's path and
    // query, cut from the server's origin so the client can GET it.
    const auto ticketPath = [&]() {
        const Json answer = client
                                .post("/api/account/browser/web-sso/ticket",
                                      {{"target_path", "/ja/support/account/"}}, token)
                                .json();
        const std::string url = answer.value("exchange_url", "");
        const std::string prefix = server.origin() + "/api/account/web-sso/exchange?ticket=";
        EXPECT_TRUE(url.starts_with(prefix)) << url;
        return url.substr(server.origin().size());
    };

    const std::string first = ticketPath();
    // The exchange sends no bearer token; the ticket in the query is all it carries.
    const ServerAnswer exchanged = client.get(first);
    // A 303 sends the browser on to the target path and sets exactly one cookie, marked HttpOnly
    // and Secure.
    EXPECT_EQ(exchanged.status, 303);
    EXPECT_EQ(exchanged.headers.at("location"), "/ja/support/account/");
    ASSERT_EQ(exchanged.setCookies.size(), 1u);
    EXPECT_NE(exchanged.setCookies[0].find("HttpOnly"), std::string::npos);
    EXPECT_NE(exchanged.setCookies[0].find("Secure"), std::string::npos);
    // The same ticket a second time is refused.
    EXPECT_EQ(client.get(first).status, 400);  // reused

    const std::string late = ticketPath();
    // A fresh, unused ticket is refused 60,001 ms after it was issued, so a ticket lives at most a
    // minute.
    clock.advance(60'001);
    EXPECT_EQ(client.get(late).status, 400);  // expired

    // The cookie of the exchange opens the management page.
    const std::string cookie = exchanged.setCookies[0].substr(0, exchanged.setCookies[0].find(';'));
    const ServerAnswer page =
        client.send({"GET", "/ja/support/account/", std::nullopt, "", {{"Cookie", cookie}}});
    EXPECT_EQ(page.status, 200);
    // In the language of the target path.
    EXPECT_NE(page.body.find("<strong>alice</strong> (a***@example.com) としてログインしています"),
              std::string::npos)
        << page.body;
}

TEST_P(AccountApi, DevicesMarkTheCallerAndLogoutEndsOnlyItsSession) {
    const std::string first = signIn("alice", password);
    // This second sign-in differs only in client_platform, so the device list can tell the two
    // sessions apart.
    Json linux = loginBody("alice", password);
    linux["client_platform"] = "linux";
    const std::string second = client.post("/api/account/login", linux).json()["session_token"];

    // Read with the first token: its own entry, signed in first and listed first here, is the one
    // marked current.
    const Json devices = client.get("/api/account/browser/devices", first).json()["devices"];
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]["platform"], "macos");
    EXPECT_EQ(devices[0]["current"], true);
    EXPECT_EQ(devices[1]["platform"], "linux");
    EXPECT_EQ(devices[1]["current"], false);

    const ServerAnswer logout = client.post("/api/account/logout", Json::object(), first);
    EXPECT_EQ(logout.status, 200);
    EXPECT_EQ(logout.json(), (Json{{"ok", true}}));
    // Logout ended only the session whose token sent it; the other one still works and now sees
    // itself as the sole, current device.
    EXPECT_EQ(client.get("/api/account/browser/profile", first).status, 401);
    const Json left = client.get("/api/account/browser/devices", second).json()["devices"];
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["current"], true);
}

// 179 days without use leave the session valid; after that use, 181 more days without use end it,
// so the limit lies between those two spans.
TEST_P(AccountApi, SessionsUnusedForHalfAYearExpire) {
    const std::string token = signIn("alice", password);
    // The LL makes the product 64-bit: 181 days in milliseconds is 15,638,400,000, more than 32
    // bits hold.
    clock.advance(179LL * 24 * 3600 * 1000);
    EXPECT_EQ(client.get("/api/account/browser/profile", token).status, 200);
    clock.advance(181LL * 24 * 3600 * 1000);
    EXPECT_EQ(client.get("/api/account/browser/profile", token).status, 401);
}

// Runs every AccountApi case on SQLite and on PostgreSQL; storageName turns the parameter into the
// suffix of each case's name.
INSTANTIATE_TEST_SUITE_P(Stores, AccountApi,
                         ::testing::Values(ServerStorage::sqlite, ServerStorage::postgres),
                         storageName);
