// Whole cycles against the account test service on loopback HTTPS: paging, the page limit,
// cursors, push slices, failures part way and clocks that were set back.
#include <gtest/gtest.h>

#include "account/account_type_error.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "sync_test_profile.h"

using namespace quillfern;
using quillfern::test::AccountTestService;
using quillfern::test::runTask;
using quillfern::test::ScriptedResponse;
using Json = nlohmann::ordered_json;

namespace {

const std::string syncPath = "/api/account/browser/sync";

class SyncCycleTest : public ::testing::Test {
  protected:
    SyncCycleTest() { service.addUser({"alice", "secret", "a***@example.com", std::nullopt}); }

    void signIn() { profile.signInAndEnable("alice", "secret"); }

    Entry bookmark(int n, std::int64_t updatedAt) const {
        return Entry{{"title", "Page " + std::to_string(n)},
                     {"url", "https://example.com/" + std::to_string(n)},
                     {"updated_at", std::to_string(updatedAt)}};
    }

    // The "changes" of every push the service received, in order.
    std::vector<Json> pushes() const {
        std::vector<Json> bodies;
        for (const auto& request : service.requests()) {
            if (request.method == "POST" && request.path == syncPath) {
                bodies.push_back(Json::parse(request.body)["changes"]);
            }
        }
        return bodies;
    }

    std::vector<std::string> pullPaths() const {
        std::vector<std::string> paths;
        for (const auto& request : service.requests()) {
            if (request.method == "GET" && request.path.starts_with(syncPath)) {
                paths.push_back(request.path);
            }
        }
        return paths;
    }

    void expectRefusal(Task<void> task, const std::string& code, int status) {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "expected " << code;
        } catch (const BrowserAccountError& error) {
            EXPECT_EQ(error.code(), code);
            EXPECT_EQ(error.status(), status);
        }
    }

    AccountTestService service;
    test::MemoryPreferenceStore store;
    test::ManualClock clock{1'000'000};
    test::SyncTestProfile profile{service.origin(), store, clock};
};

}  // namespace

TEST_F(SyncCycleTest, WithoutASessionTheCycleFailsBeforeAnyRequest) {
    store.put("sync_bookmarks_enabled", true);
    runTask(profile.sync.load());
    expectRefusal(profile.sync.syncNow(), "authentication_required", 401);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(SyncCycleTest, WithBothSwitchesOffTheCycleDoesNothing) {
    runTask(profile.sync.load());
    runTask(profile.account.login("alice", "secret"));
    const std::size_t before = service.requests().size();
    runTask(profile.sync.syncNow());
    EXPECT_EQ(service.requests().size(), before);
    EXPECT_EQ(profile.sync.lastSyncAt(), 0);
}

TEST_F(SyncCycleTest, APageWithoutChangesSavesItsCursorAndThePushFollows) {
    signIn();
    profile.bookmarks = {bookmark(1, 500)};
    service.scriptOnce(syncPath, ScriptedResponse::json(200, {{"ok", true}, {"cursor", 42}}));
    runTask(profile.sync.syncNow());
    EXPECT_EQ(pullPaths(), std::vector<std::string>{syncPath + "?cursor=0"});
    EXPECT_EQ(profile.sync.cursor(), 42);
    EXPECT_EQ(store.getInt("sync_cursor"), 42);
    ASSERT_EQ(pushes().size(), 1u);
    EXPECT_EQ(pushes()[0][0]["value"]["url"], "https://example.com/1");
    EXPECT_EQ(profile.sync.lastSyncAt(), 1'000'000);
    EXPECT_EQ(store.getInt("sync_last_at"), 1'000'000);
}

TEST_F(SyncCycleTest, ACursorThatIsNoIntegerLeavesTheCursorWhereItWas) {
    store.put("sync_cursor", std::int64_t{7});
    signIn();  // turning the switches on starts over from 0
    for (const Json& cursor : {Json("43"), Json(43.5), Json(nullptr)}) {
        service.scriptOnce(
            syncPath, ScriptedResponse::json(
                          200, {{"ok", true}, {"changes", Json::array()}, {"cursor", cursor}}));
        runTask(profile.sync.syncNow());
        EXPECT_EQ(profile.sync.cursor(), 0) << cursor;
    }
    EXPECT_EQ(pullPaths().back(), syncPath + "?cursor=0");
}

TEST_F(SyncCycleTest, AServiceThatAlwaysHasMoreIsStoppedAfterOneHundredPages) {
    signIn();
    profile.bookmarks = {bookmark(1, 500)};
    int pulls = 0;
    service.intercept([&](const test::RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.method != "GET" || !request.path.starts_with(syncPath)) {
            return std::nullopt;
        }
        ++pulls;
        return ScriptedResponse::json(
            200, {{"ok", true}, {"changes", Json::array()}, {"cursor", pulls}, {"has_more", true}});
    });
    expectRefusal(profile.sync.syncNow(), "sync_too_many_pages", 200);
    EXPECT_EQ(pulls, 100);
    EXPECT_TRUE(pushes().empty());
    EXPECT_EQ(profile.sync.cursor(), 100);
    EXPECT_EQ(store.getInt("sync_cursor"), 100);
    EXPECT_EQ(profile.sync.bookmarksPushedAt(), 0);
    EXPECT_EQ(profile.sync.lastSyncAt(), 0);

    service.clearScripts();
    runTask(profile.sync.syncNow());
    EXPECT_EQ(pullPaths()[100], syncPath + "?cursor=100") << "the next cycle goes on from there";
    EXPECT_EQ(pushes().size(), 1u);
}

// A malformed page fails the cycle before anything of it is merged or stored; the next cycle
// asks again from the cursor stored before it.
TEST_F(SyncCycleTest, AMalformedPageFailsTheCycleBeforeAnythingIsStored) {
    const Json pulledBookmark = {{"kind", "bookmark"},
                                 {"value",
                                  {{"bookmark_id", "00000000-0000-4000-8000-000000000001"},
                                   {"title", "Pulled"},
                                   {"url", "https://pulled.example/"},
                                   {"updated_at", 700},
                                   {"deleted", false}}}};
    const std::vector<std::pair<const char*, Json>> pages = {
        {"changes not an array",
         {{"ok", true}, {"changes", {{"kind", "bookmark"}}}, {"cursor", 9}}},
        {"negative cursor", {{"ok", true}, {"changes", {pulledBookmark}}, {"cursor", -5}}},
    };
    signIn();
    for (const auto& [name, page] : pages) {
        SCOPED_TRACE(name);
        service.scriptOnce(syncPath, ScriptedResponse::json(200, {{"ok", true}, {"cursor", 4}}));
        runTask(profile.sync.syncNow());
        profile.bookmarks = {bookmark(1, clock.nowMs())};
        const int persistsBefore = profile.persists;
        const std::size_t pushesBefore = pushes().size();

        service.scriptOnce(syncPath, ScriptedResponse::json(200, page));
        EXPECT_THROW(runTask(profile.sync.syncNow()), AccountTypeError);
        EXPECT_EQ(profile.sync.cursor(), 4);
        EXPECT_EQ(store.getInt("sync_cursor"), 4);
        EXPECT_EQ(profile.persists, persistsBefore);
        EXPECT_EQ(profile.bookmarks.size(), 1u);
        EXPECT_EQ(pushes().size(), pushesBefore);

        service.scriptOnce(syncPath, ScriptedResponse::json(200, {{"ok", true}, {"cursor", 4}}));
        runTask(profile.sync.syncNow());
        EXPECT_EQ(pullPaths().back(), syncPath + "?cursor=4") << "sync goes on from there";
    }
}

// A peer that cut a title inside a surrogate pair: the page is read, the unpaired unit becomes
// U+FFFD, and only the record that is malformed for another reason is skipped.
TEST_F(SyncCycleTest, APageWithAnUnpairedSurrogateEscapeIsMerged) {
    signIn();
    service.scriptOnce(
        syncPath,
        ScriptedResponse::text(
            200,
            R"({"ok":true,"cursor":2,"changes":[)"
            R"({"kind":"bookmark","value":{"bookmark_id":"00000000-0000-4000-8000-000000000001",)"
            R"("title":"Cut \ud83d","url":"https://cut.example/","updated_at":700,"deleted":false}},)"
            R"({"kind":"bookmark","value":{"bookmark_id":"00000000-0000-4000-8000-000000000002",)"
            R"("title":"No address \ud83d","updated_at":700,"deleted":false}}]})"));
    runTask(profile.sync.syncNow());
    ASSERT_EQ(profile.bookmarks.size(), 1u);
    EXPECT_EQ(profile.bookmarks[0].value("title"), "Cut \uFFFD");
    EXPECT_EQ(profile.sync.cursor(), 2);
    EXPECT_EQ(store.getInt("sync_cursor"), 2);
}

// A second "sync now" while a cycle runs joins it: one pull, one push, both callers done.
// A switch turned meanwhile waits for the cycle, so the cycle sees the same switches
// throughout.
TEST_F(SyncCycleTest, ACallDuringACycleJoinsIt) {
    signIn();
    profile.bookmarks = {bookmark(1, 500)};
    int finished = 0;
    auto startSync = [&] {
        test::startDetached([](BrowserLightSync& sync, int& finished) -> Task<void> {
            co_await sync.syncNow();
            ++finished;
        }(profile.sync, finished));
    };
    startSync();
    ASSERT_TRUE(profile.sync.cycleRunning());
    startSync();
    bool switched = false;
    test::startDetached([](BrowserLightSync& sync, bool& switched) -> Task<void> {
        co_await sync.enablePreferences(false);
        switched = true;
    }(profile.sync, switched));
    EXPECT_FALSE(switched);
    ASSERT_TRUE(test::iterateUntil([&] { return finished == 2 && switched; }));

    EXPECT_FALSE(profile.sync.cycleRunning());
    EXPECT_EQ(pullPaths().size(), 1u);
    ASSERT_EQ(pushes().size(), 1u);
    EXPECT_EQ(pushes()[0].size(), 4u) << "the bookmark and the three preferences";
    EXPECT_FALSE(profile.sync.preferencesEnabled());
}

// Signing out while a push is on its way: the cycle writes nothing once the session is gone,
// so every stored key of the sync state ends false or 0.
TEST_F(SyncCycleTest, SignOutDuringAPushLeavesTheStateReset) {
    signIn();
    profile.bookmarks = {bookmark(1, 500)};
    auto hold = std::make_shared<test::ResponseHold>();
    service.intercept(
        [hold](const test::RecordedRequest& request) -> std::optional<ScriptedResponse> {
            if (request.method != "POST" || request.path != syncPath) {
                return std::nullopt;
            }
            auto accepted = ScriptedResponse::json(200, {{"ok", true}});
            accepted.hold = hold;
            return accepted;
        });
    std::exception_ptr outcome;
    bool finished = false;
    test::startDetached(
        [](BrowserLightSync& sync, std::exception_ptr& outcome, bool& finished) -> Task<void> {
            try {
                co_await sync.syncNow();
            } catch (...) {
                outcome = std::current_exception();
            }
            finished = true;
        }(profile.sync, outcome, finished));
    ASSERT_TRUE(test::iterateUntil([&] { return pushes().size() == 1; }));

    runTask(profile.account.logout());
    runTask(profile.sync.resetAfterLogout());
    hold->release();
    ASSERT_TRUE(test::iterateUntil([&] { return finished; }));

    for (const char* key : {"sync_bookmarks_enabled", "sync_preferences_enabled"}) {
        EXPECT_EQ(store.getBool(key), false) << key;
    }
    for (const char* key :
         {"sync_cursor", "sync_bookmarks_pushed_at", "sync_preferences_pushed_at", "sync_last_at",
          "sync_preference_theme", "sync_preference_search_engine", "sync_preference_ad_block"}) {
        EXPECT_EQ(store.getInt(key), 0) << key;
    }
    ASSERT_TRUE(outcome) << "the cycle did not complete";
    EXPECT_THROW(std::rethrow_exception(outcome), BrowserAccountError);
}

TEST_F(SyncCycleTest, PulledPagesAreMergedAndStoredOneByOne) {
    signIn();
    service.setSyncPageSize(2);
    for (int n = 0; n < 5; ++n) {
        service.appendChange(
            "alice", {{"kind", "bookmark"},
                      {"value",
                       {{"bookmark_id", "00000000-0000-4000-8000-00000000000" + std::to_string(n)},
                        {"title", "Pulled"},
                        {"url", "https://pulled.example/" + std::to_string(n)},
                        {"updated_at", 700},
                        {"deleted", false}}}});
    }
    const int persistsBefore = profile.persists;
    runTask(profile.sync.syncNow());
    EXPECT_EQ(pullPaths(), (std::vector<std::string>{syncPath + "?cursor=0", syncPath + "?cursor=2",
                                                     syncPath + "?cursor=4"}));
    EXPECT_EQ(profile.persists - persistsBefore, 4) << "one per page and one at the end";
    EXPECT_EQ(profile.bookmarks.size(), 5u);
    EXPECT_EQ(profile.bookmarkCountAfterEachChange, (std::vector<std::size_t>{2, 4, 5}))
        << "each page reaches the window as one change";
    EXPECT_EQ(store.getInt("sync_cursor"), 5);
    // Pulled changes newer than the last push come back in the same cycle, unchanged.
    ASSERT_EQ(pushes().size(), 1u);
    ASSERT_EQ(pushes()[0].size(), 8u) << "five bookmarks, then the preferences of a first cycle";
    EXPECT_EQ(pushes()[0][4]["value"]["url"], "https://pulled.example/4");
    EXPECT_EQ(pushes()[0][4]["value"]["updated_at"], 700);
}

TEST_F(SyncCycleTest, PushesGoInSlicesOfFiftyWithBookmarksBeforePreferences) {
    signIn();
    for (int n = 0; n < 120; ++n) {
        profile.bookmarks.push_back(bookmark(n, 500));
    }
    runTask(profile.sync.syncNow());  // the first cycle also pushes all three preferences
    const std::int64_t firstStamp = clock.nowMs();

    clock.set(2'000'000);
    for (Entry& entry : profile.bookmarks) {
        entry.set("updated_at", "1500000");
    }
    clock.set(1'500'000);
    profile.changePreference("theme", std::string("dark"));
    profile.changePreference("ad_block", false);
    clock.set(2'000'000);
    const std::size_t before = pushes().size();
    runTask(profile.sync.syncNow());

    const auto all = pushes();
    ASSERT_EQ(all.size() - before, 3u);
    EXPECT_EQ(all[before].size(), 50u);
    EXPECT_EQ(all[before + 1].size(), 50u);
    const Json& last = all[before + 2];
    ASSERT_EQ(last.size(), 22u);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(last[i]["kind"], "bookmark");
    }
    EXPECT_EQ(last[20],
              (Json{{"kind", "preference"},
                    {"value", {{"key", "theme"}, {"value", "dark"}, {"updated_at", 1'500'000}}}}));
    EXPECT_EQ(
        last[21],
        (Json{{"kind", "preference"},
              {"value", {{"key", "ad_block"}, {"value", false}, {"updated_at", 1'500'000}}}}));
    std::vector<std::string> sent;
    for (std::size_t slice = before; slice < all.size(); ++slice) {
        for (const Json& record : all[slice]) {
            if (record["kind"] == "bookmark") {
                sent.push_back(record["value"]["url"]);
            }
        }
    }
    ASSERT_EQ(sent.size(), 120u);
    for (int n = 0; n < 120; ++n) {
        EXPECT_EQ(sent[n], "https://example.com/" + std::to_string(n));
    }
    EXPECT_EQ(profile.sync.bookmarksPushedAt(), 2'000'000);
    EXPECT_GT(2'000'000, firstStamp);
}

TEST_F(SyncCycleTest, AFailedSecondSliceIsSentAgainByTheNextCycle) {
    signIn();
    runTask(profile.sync.syncNow());  // preferences out of the way
    clock.set(2'000'000);
    for (int n = 0; n < 60; ++n) {
        profile.bookmarks.push_back(bookmark(n, 1'500'000));
    }
    int pushCount = 0;
    service.intercept([&](const test::RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.method == "POST" && request.path == syncPath && ++pushCount == 2) {
            return ScriptedResponse::json(503, {{"ok", false}, {"error", "service_unavailable"}});
        }
        return std::nullopt;
    });
    const std::size_t logBefore = service.changes("alice").size();
    expectRefusal(profile.sync.syncNow(), "service_unavailable", 503);
    EXPECT_EQ(service.changes("alice").size() - logBefore, 50u) << "the first slice was accepted";
    EXPECT_EQ(profile.sync.bookmarksPushedAt(), 1'000'000);
    EXPECT_EQ(profile.sync.lastSyncAt(), 1'000'000);
    EXPECT_EQ(store.getInt("sync_last_at"), 1'000'000);

    service.clearScripts();
    clock.set(3'000'000);
    const std::size_t before = pushes().size();
    runTask(profile.sync.syncNow());
    const auto all = pushes();
    ASSERT_EQ(all.size() - before, 2u);
    EXPECT_EQ(all[before].size(), 50u);
    EXPECT_EQ(all[before + 1].size(), 10u);
    EXPECT_EQ(all[before][0]["value"]["url"], "https://example.com/0");
    EXPECT_EQ(all[before + 1][9]["value"]["url"], "https://example.com/59");
    EXPECT_EQ(profile.sync.lastSyncAt(), 3'000'000);
}

TEST_F(SyncCycleTest, ABookmarkTimedAfterTheStampWaitsForALaterCycle) {
    signIn();
    runTask(profile.sync.syncNow());
    // Added while the clock ran ahead, then the clock was set back.
    profile.bookmarks.push_back(bookmark(1, 5'000'000));
    clock.set(2'000'000);
    const std::size_t before = pushes().size();
    runTask(profile.sync.syncNow());
    EXPECT_EQ(pushes().size(), before) << "not after the stamp yet";

    clock.set(5'000'000);
    runTask(profile.sync.syncNow());
    ASSERT_EQ(pushes().size(), before + 1);
    EXPECT_EQ(pushes().back()[0]["value"]["updated_at"], 5'000'000);

    clock.set(6'000'000);
    runTask(profile.sync.syncNow());
    EXPECT_EQ(pushes().size(), before + 1) << "pushed once";
}

TEST_F(SyncCycleTest, TheFirstCycleAfterASignInPushesEveryPreferenceItDidNotPull) {
    service.appendChange("alice",
                         {{"kind", "preference"},
                          {"value", {{"key", "theme"}, {"value", "light"}, {"updated_at", 500}}}});
    signIn();
    runTask(profile.sync.syncNow());
    EXPECT_EQ(profile.values.at("theme"), SyncPreferenceValue(std::string("light")));
    ASSERT_EQ(pushes().size(), 1u);
    EXPECT_EQ(pushes()[0], Json::parse(R"([
        {"kind":"preference","value":{"key":"theme","value":"light","updated_at":500}},
        {"kind":"preference","value":{"key":"search_engine","value":"google","updated_at":1000000}},
        {"kind":"preference","value":{"key":"ad_block","value":true,"updated_at":1000000}}])"));
    EXPECT_EQ(store.getInt("sync_preference_search_engine"), 1'000'000);
}

TEST_F(SyncCycleTest, AfterARestartUnchangedPreferencesAreNotPushed) {
    signIn();
    test::SyncTestProfile restarted{service.origin(), store, clock};
    runTask(restarted.sync.load());
    runTask(restarted.account.login("alice", "secret"));
    runTask(restarted.sync.syncNow());
    EXPECT_TRUE(pushes().empty());
    EXPECT_EQ(restarted.sync.lastSyncAt(), 1'000'000);
}
