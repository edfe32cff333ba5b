// Two browser profiles signed in to one account converge through the account service (the
// test service, and the real server on SQLite and on PostgreSQL): each with its own SQLite
// preference store in its own directory, its own account client and its own sync engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "platform/libsecret_secure_store.h"
#include "platform/sqlite_preference_store.h"
#include "support/account_service_under_test.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "sync_test_profile.h"

using namespace quillfern;
using quillfern::test::runTask;

namespace {

// A profile directory with its own preference file, opened as the application does.
struct ProfileDir {
    test::TempDir dir;
    std::unique_ptr<SqlitePreferenceStore> store =
        SqlitePreferenceStore::open(dir.path() / "prefs.sqlite3");
};

// Bookmarks by id, as they travel: each profile keeps its own list order, and a tombstone
// made locally keeps its title and address, which a deletion never sends.
std::map<std::string, std::map<std::string, std::string>> contents(const EntryList& list) {
    std::map<std::string, std::map<std::string, std::string>> result;
    for (const Entry& entry : list) {
        std::map<std::string, std::string> members(entry.members().begin(), entry.members().end());
        if (entry.value("deleted") == "true") {
            members["title"] = "";
            members["url"] = "";
        }
        result[entry.value("bookmark_id")] = std::move(members);
    }
    return result;
}

Entry* findByUrl(EntryList& list, const std::string& url) {
    for (Entry& entry : list) {
        if (entry.value("url") == url) {
            return &entry;
        }
    }
    return nullptr;
}

// What the window does when the user edits or deletes a bookmark.
void edit(Entry& entry, std::int64_t now, const std::string& title) {
    entry.set("title", title);
    entry.set("updated_at", std::to_string(now));
}

void remove(Entry& entry, std::int64_t now) {
    entry.set("deleted", "true");
    entry.set("updated_at", std::to_string(now));
}

class TwoProfiles : public ::testing::TestWithParam<test::ServiceKind> {
  protected:
    void SetUp() override {
        if (const std::string reason = service->unavailable(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
    }

    std::unique_ptr<test::AccountServiceUnderTest> service = test::startAccountService(GetParam());
};

}  // namespace

TEST_P(TwoProfiles, ConvergeOnBookmarksAndPreferencesIncludingADeletionAndAConflict) {
    service->addUser("alice", "secret-alice");
    test::ManualClock clock{10'000};
    ProfileDir dirA;
    ProfileDir dirB;
    test::SyncTestProfile a{service->origin(), *dirA.store, clock};
    test::SyncTestProfile b{service->origin(), *dirB.store, clock};

    a.bookmarks = {Entry{{"title", "X"}, {"url", "https://x.example/"}},
                   Entry{{"title", "Y"}, {"url", "https://y.example/"}}};
    b.bookmarks = {Entry{{"title", "Z"}, {"url", "https://z.example/"}}};
    a.signInAndEnable("alice", "secret-alice");
    b.signInAndEnable("alice", "secret-alice");

    // Both learn each other's bookmarks.
    runTask(a.sync.syncNow());
    clock.set(11'000);
    runTask(b.sync.syncNow());
    clock.set(12'000);
    runTask(a.sync.syncNow());
    ASSERT_EQ(contents(a.bookmarks).size(), 3u);

    // Apart from each other: A deletes X; both retitle Y and change the theme, B later.
    clock.set(20'000);
    remove(*findByUrl(a.bookmarks, "https://x.example/"), 20'000);
    clock.set(20'500);
    edit(*findByUrl(a.bookmarks, "https://y.example/"), 20'500, "Y by A");
    a.changePreference("theme", std::string("light"));
    clock.set(21'000);
    edit(*findByUrl(b.bookmarks, "https://y.example/"), 21'000, "Y by B");
    b.changePreference("theme", std::string("dark"));
    b.changePreference("search_engine", std::string("bing"));

    clock.set(30'000);
    runTask(a.sync.syncNow());
    clock.set(31'000);
    runTask(b.sync.syncNow());
    clock.set(32'000);
    runTask(a.sync.syncNow());

    EXPECT_EQ(contents(a.bookmarks), contents(b.bookmarks));
    const Entry* x = findByUrl(b.bookmarks, "");
    ASSERT_NE(x, nullptr) << "B holds A's deletion as a tombstone";
    EXPECT_EQ(x->value("deleted"), "true");
    EXPECT_EQ(x->value("title"), "");
    EXPECT_EQ(findByUrl(a.bookmarks, "https://y.example/")->value("title"), "Y by B");
    EXPECT_EQ(findByUrl(a.bookmarks, "https://z.example/")->value("title"), "Z");

    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ(a.values.at("theme"), SyncPreferenceValue(std::string("dark")));
    EXPECT_EQ(a.values.at("search_engine"), SyncPreferenceValue(std::string("bing")));

    // What each profile stored is what it holds.
    for (test::SyncTestProfile* profile : {&a, &b}) {
        ProfileDir& dir = profile == &a ? dirA : dirB;
        auto stored = nlohmann::ordered_json::parse(dir.store->getString("bookmarks").value());
        ASSERT_EQ(stored.size(), profile->bookmarks.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(Entry::fromJson(stored[i]), profile->bookmarks[i]);
        }
        EXPECT_EQ(dir.store->getInt("sync_cursor"), profile->sync.cursor());
        EXPECT_EQ(dir.store->getInt("sync_last_at"), profile->sync.lastSyncAt());
    }
}

// Two profiles on one machine, signed in as two users, with their sessions in the real keyring
// of the test's D-Bus session: each keeps its own session across a restart, syncs into its own
// account only, and signing out of one leaves the other signed in.
TEST_P(TwoProfiles, SignedInAsTwoUsersStayApart) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        GTEST_SKIP() << "needs a D-Bus session with an unlocked keyring";
    }
    service->addUser("alice", "secret-a");
    service->addUser("bob", "secret-b");
    test::ManualClock clock{10'000};
    ProfileDir dirA;
    ProfileDir dirB;
    LibsecretSecureStore keyringA{ProfilePaths::inDirectory(dirA.dir.path())};
    LibsecretSecureStore keyringB{ProfilePaths::inDirectory(dirB.dir.path())};
    test::SyncTestProfile a{service->origin(), *dirA.store, clock, &keyringA};
    test::SyncTestProfile b{service->origin(), *dirB.store, clock, &keyringB};

    a.bookmarks = {Entry{{"title", "A's"}, {"url", "https://a.example/"}}};
    a.signInAndEnable("alice", "secret-a");
    EXPECT_EQ(runTask(b.account.restore()), std::nullopt) << "a new profile starts signed out";
    b.bookmarks = {Entry{{"title", "B's"}, {"url", "https://b.example/"}}};
    b.signInAndEnable("bob", "secret-b");
    runTask(a.sync.syncNow());
    runTask(b.sync.syncNow());
    clock.set(11'000);
    runTask(a.sync.syncNow());

    auto urls = [&](const std::string& user) {
        std::vector<std::string> result;
        for (const auto& change : service->changes(user)) {
            if (change["kind"] == "bookmark") {
                result.push_back(change["value"]["url"]);
            }
        }
        return result;
    };
    EXPECT_EQ(urls("alice"), std::vector<std::string>{"https://a.example/"});
    EXPECT_EQ(urls("bob"), std::vector<std::string>{"https://b.example/"});
    EXPECT_EQ(a.bookmarks.size(), 1u);
    EXPECT_EQ(b.bookmarks.size(), 1u);

    // The next start of each profile finds its own session.
    for (auto [keyring, user] : {std::pair{&keyringA, "alice"}, {&keyringB, "bob"}}) {
        BrowserAccountService nextStart{*keyring, {service->origin(), service->caFile()}};
        const auto profile = runTask(nextStart.restore());
        ASSERT_TRUE(profile) << user;
        EXPECT_EQ(profile->username, user);
    }

    const std::string aliceToken = a.account.sessionToken().value();
    runTask(b.account.logout());
    runTask(b.sync.resetAfterLogout());
    EXPECT_TRUE(service->hasSession(aliceToken));
    EXPECT_EQ(runTask(keyringA.read(BrowserAccountService::sessionKey)), aliceToken);
    EXPECT_EQ(runTask(keyringB.read(BrowserAccountService::sessionKey)), std::nullopt);
    runTask(a.sync.syncNow());
    EXPECT_TRUE(a.sync.bookmarksEnabled());
    runTask(a.account.logout());
}

INSTANTIATE_TEST_SUITE_P(Services, TwoProfiles, test::everyAccountService, test::serviceName);
