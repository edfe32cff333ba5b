// The account server's sync log over real HTTPS: pages and cursors, duplicates and stale
// changes, and two devices pushing at the same moment.
#include <gtest/gtest.h>

#include <set>

#include "server_fixture.h"

using namespace quillfern::test;
using Json = nlohmann::ordered_json;
namespace server = quillfern::server;

namespace {

// Builds a UUID-shaped id whose last twelve digits are n zero-padded; 7 gives
// "00000000-0000-4000-8000-000000000007", so each n has its own id.
std::string idOf(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

// One bookmark change in the form the sync endpoint takes. The tests vary updatedAt and url to
// make a change newer than, equal to or older than what is stored.
Json bookmark(int n, std::int64_t updatedAt, const std::string& url = "https://example.com/") {
    return {{"kind", "bookmark"},
            {"value",
             {{"bookmark_id", idOf(n)},
              {"title", "Bookmark " + std::to_string(n)},
              {"url", url},
              {"folder_id", ""},
              {"sort_order", n},
              {"created_at", 1000},
              {"updated_at", updatedAt},
              {"deleted", false}}}};
}

// Builds changes for bookmarks from through from+count-1, all with one timestamp; (50, 50, 2000)
// covers ids 50 to 99.
Json pushBody(int from, int count, std::int64_t updatedAt) {
    Json changes = Json::array();
    for (int n = from; n < from + count; ++n) {
        changes.push_back(bookmark(n, updatedAt));
    }
    return {{"changes", changes}};
}

// Runs against both storage back ends; each test starts with alice signed in and her token kept.
class SyncLog : public ServerFixture, public ::testing::WithParamInterface<ServerStorage> {
  protected:
    SyncLog() : ServerFixture(GetParam()) {
        addUser("alice", "correct horse");
        token = signIn("alice", "correct horse");
    }

    // Expects 200 and returns the parsed reply, whose "accepted" counts the changes the server
    // took.
    Json push(const Json& body) {
        const ServerAnswer answer = client.post("/api/account/browser/sync", body, token);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json();
    }

    // Returns the raw answer rather than its JSON so a test can also check the body's size.
    ServerAnswer pull(std::int64_t cursor) {
        return client.get("/api/account/browser/sync?cursor=" + std::to_string(cursor), token);
    }

    std::string token;
};

}  // namespace

TEST_P(SyncLog, CursorsWalkTheLogPageByPageAndResumeAfterChanges) {
    // Five pushes of 50 put 250 distinct bookmarks into the log.
    for (int slice = 0; slice < 5; ++slice) {
        push(pushBody(slice * 50, 50, 2000));
    }
    std::set<std::string> seen;
    std::vector<std::size_t> pageSizes;
    std::int64_t cursor = 0;
    // Follows cursors until has_more is false; each page must move the cursor forward and bring no
    // bookmark twice.
    for (bool more = true; more;) {
        const Json page = pull(cursor).json();
        ASSERT_EQ(page["ok"], true);
        EXPECT_GT(page["cursor"].get<std::int64_t>(), cursor);
        cursor = page["cursor"];
        pageSizes.push_back(page["changes"].size());
        for (const Json& change : page["changes"]) {
            EXPECT_TRUE(seen.insert(change["value"]["bookmark_id"]).second);
        }
        more = page["has_more"] == true;
    }
    // 250 entries paged as 100, 100 and 50 show a page limit of 100 entries.
    EXPECT_EQ(pageSizes, (std::vector<std::size_t>{100, 100, 50}));
    EXPECT_EQ(seen.size(), 250u);

    // At the end: nothing more, and the cursor stays.
    Json page = pull(cursor).json();
    EXPECT_TRUE(page["changes"].empty());
    EXPECT_EQ(page["cursor"], cursor);
    EXPECT_EQ(page["has_more"], false);

    // A later change of one bookmark is all the next pull brings.
    push({{"changes", {bookmark(7, 3000, "https://example.org/new")}}});
    // Pulling from the old end cursor brings only bookmark 7's newer version, stamped 3000.
    page = pull(cursor).json();
    ASSERT_EQ(page["changes"].size(), 1u);
    EXPECT_EQ(page["changes"][0]["value"]["url"], "https://example.org/new");
    EXPECT_EQ(page["changes"][0]["value"]["updated_at"], 3000);

    // A cursor beyond the log (a restored store) starts over instead of missing everything.
    page = pull(cursor + 1000).json();
    // A full first page of 100 shows the pull started again from the beginning.
    EXPECT_EQ(page["changes"].size(), 100u);
}

TEST_P(SyncLog, PagesStayWithinTheClientsAnswerCap) {
    // A URL of about 2 kB makes each change large, so 100 of them cannot share one page under the
    // 64 KiB check below.
    const std::string longUrl = "https://example.com/" + std::string(2000, 'a');
    for (int slice = 0; slice < 2; ++slice) {
        Json changes = Json::array();
        for (int n = slice * 50; n < slice * 50 + 50; ++n) {
            changes.push_back(bookmark(n, 2000, longUrl));
        }
        push({{"changes", changes}});
    }
    std::int64_t cursor = 0;
    std::size_t records = 0;
    int pages = 0;
    for (bool more = true; more; ++pages) {
        const ServerAnswer answer = pull(cursor);
        // 65'536 bytes is the limit on each answer body.
        EXPECT_LE(answer.body.size(), 65'536u);
        const Json page = answer.json();
        cursor = page["cursor"];
        records += page["changes"].size();
        more = page["has_more"] == true;
    }
    EXPECT_EQ(records, 100u);
    // More than three pages means the byte limit, not the 100-entry limit, ended the pages here.
    EXPECT_GT(pages, 3);
}

TEST_P(SyncLog, SameChangeTwiceAndAStaleChangeLeaveTheLogAlone) {
    EXPECT_EQ(push({{"changes", {bookmark(1, 5000)}}})["accepted"], 1);
    const std::int64_t cursor = pull(0).json()["cursor"];

    // An identical change and an older one at 4000 are both refused, so the log gains nothing and
    // keeps the first URL.
    EXPECT_EQ(push({{"changes", {bookmark(1, 5000)}}})["accepted"], 0);
    EXPECT_EQ(push({{"changes", {bookmark(1, 4000, "https://old.example/")}}})["accepted"], 0);
    const Json page = pull(cursor).json();
    EXPECT_TRUE(page["changes"].empty());
    EXPECT_EQ(page["cursor"], cursor);
    EXPECT_EQ(pull(0).json()["changes"][0]["value"]["url"], "https://example.com/");

    // Preferences follow the same rule, by name.
    const auto theme = [](const std::string& value, std::int64_t at) {
        return Json{{"kind", "preference"},
                    {"value", {{"key", "theme"}, {"value", value}, {"updated_at", at}}}};
    };
    // Two changes of one key in one push: only the newer one is taken, even though it comes first.
    EXPECT_EQ(push({{"changes", {theme("dark", 10), theme("light", 9)}}})["accepted"], 1);
    const Json all = pull(0).json()["changes"];
    ASSERT_EQ(all.size(), 2u);
    // The log holds bookmark 1 and then the theme, so index 1 is the preference, stored exactly as
    // pushed.
    EXPECT_EQ(all[1], theme("dark", 10));
}

TEST_P(SyncLog, FourDevicesPushingAndPullingAtOnceAllLand) {
    // Four sessions of one account: the fixture's, and three more with different client_platform
    // values.
    std::vector<std::string> tokens{token};
    for (const char* platform : {"linux", "windows", "ios"}) {
        Json login = loginBody("alice", "correct horse");
        login["client_platform"] = platform;
        tokens.push_back(client.post("/api/account/login", login).json()["session_token"]);
    }
    const auto call = [](const std::string& method, const std::string& path,
                         const std::string& bearer, std::optional<std::string> body) {
        return ServerCall{method,
                          path,
                          std::move(body),
                          "application/json",
                          {{"Authorization", "Bearer " + bearer}}};
    };
    // Each round sends eight requests at once: for each device, a push of 50 new bookmarks and a
    // full pull from cursor 0.
    for (int round = 0; round < 5; ++round) {
        // A minute on, so that every request also writes its device's last-seen time.
        clock.advance(61'000);
        std::vector<ServerCall> calls;
        for (std::size_t device = 0; device < tokens.size(); ++device) {
            // Ranges never overlap: round r, device d starts at (4r + d) * 50, so round 1, device
            // 2 starts at 300; 5 rounds × 4 devices × 50 give 1000 ids.
            const int first = (round * 4 + static_cast<int>(device)) * 50;
            calls.push_back(call("POST", "/api/account/browser/sync", tokens[device],
                                 pushBody(first, 50, 2000).dump()));
            calls.push_back(
                call("GET", "/api/account/browser/sync?cursor=0", tokens[device], std::nullopt));
        }
        for (const ServerAnswer& answer : client.sendTogether(calls)) {
            EXPECT_EQ(answer.status, 200) << answer.body;
        }
    }
    std::set<std::string> seen;
    std::int64_t cursor = 0;
    for (bool more = true; more;) {
        const Json page = pull(cursor).json();
        cursor = page["cursor"];
        for (const Json& change : page["changes"]) {
            seen.insert(change["value"]["bookmark_id"]);
        }
        more = page["has_more"] == true;
    }
    EXPECT_EQ(seen.size(), 1000u);
    // A cursor of 1000 after 1000 entries shows concurrent pushes left one gap-free sequence.
    EXPECT_EQ(cursor, 1000);
}

TEST_P(SyncLog, AccountsDoNotSeeEachOthersChanges) {
    addUser("bob", "correct horse");
    const std::string bob = signIn("bob", "correct horse");
    push(pushBody(0, 3, 2000));
    const Json page = client.get("/api/account/browser/sync?cursor=0", bob).json();
    EXPECT_TRUE(page["changes"].empty());
    // Bob's log is empty, and his cursor stays at 0.
    EXPECT_EQ(page["cursor"], 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, SyncLog,
                         ::testing::Values(ServerStorage::sqlite, ServerStorage::postgres),
                         storageName);

// Two server processes' worth of state on one PostgreSQL database: a session, a push and the
// sign-in failures made through one are seen by the other, and pushes through both at once
// keep one gap-free log.
TEST(TwoServersOnOneDatabase, ShareSessionsLogAndThrottling) {
    // Skips when no PostgreSQL admin URL is configured.
    TestDatabase database(ServerStorage::postgres);
    if (database.unavailable()) {
        GTEST_SKIP() << TestDatabase::missingServer;
    }
    TempDir dir;
    ServerManualClock clock;
    // Both servers get the same store location and database, so they share state; the minimal
    // password cost keeps hashing fast.
    auto settings = [&]() {
        server::ServerSettings settings;
        settings.store = server::StoreLocation(dir.path(), database.url());
        settings.passwordCost = server::PasswordHasher::Cost::minimal();
        settings.listen.certFile =
            std::string(QUILLFERN_SOURCE_DIR) + "/tests/support/tls/server.pem";
        settings.listen.keyFile =
            std::string(QUILLFERN_SOURCE_DIR) + "/tests/support/tls/server-key.pem";
        return settings;
    };
    server::AccountServer first(settings(), clock);
    server::AccountServer second(settings(), clock);
    ServerTestClient toFirst(first.origin());
    ServerTestClient toSecond(second.origin());
    {
        auto store = first.stores().borrow();
        // The account is created only through the first server's store; the second sees it through
        // the shared database.
        first.accounts().createAccount(*store, "alice", "correct horse", "");
    }
    const Json login = {{"username", "alice"}, {"password", "correct horse"}};
    const std::string token = toFirst.post("/api/account/login", login).json()["session_token"];
    // A session made on the first server is accepted by the second.
    EXPECT_EQ(toSecond.get("/api/account/browser/profile", token).status, 200);

    // Pushes alternate between servers: round r sends ids r*100 to r*100+49 to the first and the
    // next 50 to the second, 300 in all.
    for (int round = 0; round < 3; ++round) {
        toFirst.post("/api/account/browser/sync", pushBody(round * 100, 50, 2000), token);
        toSecond.post("/api/account/browser/sync", pushBody(round * 100 + 50, 50, 2000), token);
    }
    std::set<std::string> seen;
    std::int64_t cursor = 0;
    for (bool more = true; more;) {
        const Json page =
            toSecond.get("/api/account/browser/sync?cursor=" + std::to_string(cursor), token)
                .json();
        cursor = page["cursor"];
        for (const Json& change : page["changes"]) {
            seen.insert(change["value"]["bookmark_id"]);
        }
        more = page["has_more"] == true;
    }
    EXPECT_EQ(seen.size(), 300u);
    EXPECT_EQ(cursor, 300);

    const Json wrong = {{"username", "alice"}, {"password", "guess"}};
    // Ten wrong passwords, split five and five across the two servers.
    for (int i = 0; i < 10; ++i) {
        (i % 2 == 0 ? toFirst : toSecond).post("/api/account/login", wrong);
    }
    // Even the right password is now refused on both servers, counting the failures made through
    // either.
    EXPECT_EQ(toSecond.post("/api/account/login", login).error(), "too_many_attempts");
    EXPECT_EQ(toFirst.post("/api/account/login", login).error(), "too_many_attempts");
}
