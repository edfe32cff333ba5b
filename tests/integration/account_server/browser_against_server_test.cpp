// The browser's own account client and sync engine against the real account server (in this
// process, SQLite, HTTPS on loopback): sign-in with a second factor, devices, the management
// link, sign-out, and two profiles that converge through the server.
#include <gtest/gtest.h>

#include "account/browser_account_error.h"
#include "browser_profile.h"
#include "support/manual_clock.h"
#include "unit/server/server_fixture.h"

using namespace quillfern;
using quillfern::test::runTask;

namespace {

const std::string password = "correct horse";

// Each TEST_P below runs once per storage kind listed in the instantiation at the end, so every
// scenario is checked against both SQLite and PostgreSQL stores.
class BrowserAgainstServer : public test::ServerFixture,
                             public ::testing::WithParamInterface<test::ServerStorage> {
  protected:
    // GetParam hands the storage kind to ServerFixture, so the server is built on that store
    // before any test body runs.
    BrowserAgainstServer() : ServerFixture(GetParam()) {}

    // The profiles' clock is separate from the server's and only moves when a test calls set; its
    // readings share units with the updated_at strings the tests write (1'800'000'010'000 pairs
    // with "1800000010000").
    test::ManualClock browserClock{1'800'000'000'000};
};

// Gives a pointer into the list so the caller can edit the entry in place, or nullptr when no
// entry carries that url.
Entry* findByUrl(EntryList& list, const std::string& url) {
    for (Entry& entry : list) {
        if (entry.value("url") == url) {
            return &entry;
        }
    }
    return nullptr;
}

// Keys entries by bookmark_id so that two lists compare equal regardless of order, and a later
// duplicate id overwrites an earlier one, so size() counts distinct ids.
std::map<std::string, std::map<std::string, std::string>> byId(const EntryList& list) {
    std::map<std::string, std::map<std::string, std::string>> result;
    for (const Entry& entry : list) {
        std::map<std::string, std::string> members(entry.members().begin(), entry.members().end());
        // A deleted entry has its title and url blanked, so two tombstones of the same bookmark
        // compare equal even if each side last saw a different title.
        if (entry.value("deleted") == "true") {
            members["title"] = "";
            members["url"] = "";
        }
        result[entry.value("bookmark_id")] = std::move(members);
    }
    return result;
}

}  // namespace

TEST_P(BrowserAgainstServer, SignsInWithASecondFactorAndUsesTheSession) {
    const std::string secret = *addUser("alice", password, true);
    test::BrowserProfile browser(server.origin(), browserClock);
    BrowserAccountService& account = browser.account;

    // login gives false while a second factor is pending; the padded, capitalised name is expected
    // to find the account "alice".
    EXPECT_FALSE(runTask(account.login(" Alice ", password)));
    ASSERT_TRUE(account.pendingChallengeId().has_value());
    const std::string code = currentCode(secret);
    try {
        // The wrong code is chosen to differ from the current one: 000000 unless that is the
        // current code, then 111111.
        runTask(account.completeLogin(code == "000000" ? "111111" : "000000"));
        FAIL() << "a wrong code signed in";
    } catch (const BrowserAccountError& error) {
        EXPECT_EQ(error.code(), "otp_invalid");
        EXPECT_EQ(error.status(), 401);
    }
    // A refused code leaves the challenge open, so the right code can still complete the same
    // login.
    EXPECT_TRUE(account.pendingChallengeId().has_value());
    runTask(account.completeLogin(code));
    ASSERT_TRUE(account.profile().has_value());
    EXPECT_EQ(account.profile()->username, "alice");
    EXPECT_EQ(account.profile()->emailMasked, "a***@example.com");

    const auto devices = runTask(account.devices());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]["platform"], "macos");
    EXPECT_EQ(devices[0]["current"], true);

    // The management link passes the client's own origin check and lands signed in.
    const std::string url = runTask(account.accountManagementUrl("zh-Hant"));
    ASSERT_TRUE(url.starts_with(server.origin() + "/api/account/web-sso/exchange?ticket=")) << url;
    // The fixture's client takes a path, so the origin prefix is cut off the management URL.
    const test::ServerAnswer landing = client.get(url.substr(server.origin().size()));
    EXPECT_EQ(landing.status, 303);
    EXPECT_EQ(landing.headers.at("location"), "/zh/support/account/");

    // The token is kept before logout so it can be presented to the server afterwards.
    const std::string token = *account.sessionToken();
    runTask(account.logout());
    EXPECT_EQ(client.get("/api/account/browser/profile", token).status, 401);
}

TEST_P(BrowserAgainstServer, AStoredSessionThatTheServerEndedIsDroppedAtStart) {
    addUser("alice", password);
    test::BrowserProfile browser(server.origin(), browserClock);
    EXPECT_TRUE(runTask(browser.account.login("alice", password)));
    // The session is ended on the server through the fixture's client, so the browser's stored
    // session is stale without it knowing.
    client.post("/api/account/logout", nlohmann::ordered_json::object(),
                *browser.account.sessionToken());
    try {
        runTask(browser.account.restore());
        FAIL() << "restore of an ended session succeeded";
    } catch (const BrowserAccountError& error) {
        EXPECT_EQ(error.status(), 401);
    }
    EXPECT_FALSE(browser.account.hasSession());
}

TEST_P(BrowserAgainstServer, TwoProfilesConvergeOnBookmarksAndPreferences) {
    addUser("alice", password);
    test::BrowserProfile a(server.origin(), browserClock);
    test::BrowserProfile b(server.origin(), browserClock);
    a.bookmarks = {Entry{{"title", "X"}, {"url", "https://x.example/"}},
                   Entry{{"title", "Y"}, {"url", "https://y.example/"}}};
    b.bookmarks = {Entry{{"title", "Z"}, {"url", "https://z.example/"}}};
    for (test::BrowserProfile* profile : {&a, &b}) {
        ASSERT_TRUE(runTask(profile->account.login("alice", password)));
        profile->enableSync();
    }

    // Three syncs in this order spread everything: A uploads X and Y, B uploads Z and receives X
    // and Y, A receives Z.
    runTask(a.sync.syncNow());
    browserClock.set(1'800'000'001'000);
    runTask(b.sync.syncNow());
    browserClock.set(1'800'000'002'000);
    runTask(a.sync.syncNow());
    ASSERT_EQ(byId(a.bookmarks).size(), 3u);
    EXPECT_EQ(byId(a.bookmarks), byId(b.bookmarks));

    // Apart: A deletes X and retitles Y; B retitles Y later and changes two preferences.
    browserClock.set(1'800'000'010'000);
    Entry* x = findByUrl(a.bookmarks, "https://x.example/");
    // Deletion is a tombstone: the entry stays, marked deleted with a newer timestamp, so the sync
    // can carry the removal.
    x->set("deleted", "true");
    x->set("updated_at", "1800000010000");
    Entry* y = findByUrl(a.bookmarks, "https://y.example/");
    y->set("title", "Y by A");
    y->set("updated_at", "1800000010000");
    a.changePreference("theme", std::string("light"));
    // B's edits are one second later than A's, so for Y's title and the theme the later change is
    // expected to win.
    browserClock.set(1'800'000'011'000);
    Entry* yb = findByUrl(b.bookmarks, "https://y.example/");
    yb->set("title", "Y by B");
    yb->set("updated_at", "1800000011000");
    b.changePreference("theme", std::string("dark"));
    b.changePreference("search_engine", std::string("bing"));

    browserClock.set(1'800'000'020'000);
    runTask(a.sync.syncNow());
    browserClock.set(1'800'000'021'000);
    runTask(b.sync.syncNow());
    browserClock.set(1'800'000'022'000);
    runTask(a.sync.syncNow());

    EXPECT_EQ(byId(a.bookmarks), byId(b.bookmarks));
    EXPECT_EQ(findByUrl(a.bookmarks, "https://y.example/")->value("title"), "Y by B");
    // On B no entry keeps X's url any more once the deletion has arrived.
    EXPECT_EQ(findByUrl(b.bookmarks, "https://x.example/"), nullptr);
    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ(a.values.at("theme"), SyncPreferenceValue(std::string("dark")));
    EXPECT_EQ(a.values.at("search_engine"), SyncPreferenceValue(std::string("bing")));

    // A third profile that signs in later receives the whole state from the log.
    test::BrowserProfile c(server.origin(), browserClock);
    ASSERT_TRUE(runTask(c.account.login("alice", password)));
    c.enableSync();
    runTask(c.sync.syncNow());
    // c may hold tombstones, so only entries not marked deleted are counted: Y and Z, with X
    // deleted.
    std::size_t live = 0;
    for (const Entry& entry : c.bookmarks) {
        live += entry.value("deleted") != "true";
    }
    EXPECT_EQ(live, 2u);
    EXPECT_EQ(c.values.at("theme"), SyncPreferenceValue(std::string("dark")));
}

INSTANTIATE_TEST_SUITE_P(Stores, BrowserAgainstServer,
                         ::testing::Values(test::ServerStorage::sqlite,
                                           test::ServerStorage::postgres),
                         test::storageName);
