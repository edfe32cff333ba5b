/*
 * Tests how AccountServiceSetting picks the account service a profile uses at launch, through a
 * full BrowserHomeState started on in-memory stores and two loopback test services. Moving to a
 * different service must end the session on the former one, drop the stored token, switch sync off
 * and reset the sync cursor, and the old token must never be sent to the new service. Naming the
 * same service again, or none at all, keeps the session. A stored value such as a plain http
 * address, text that is no address, or an empty string falls back to the build's service.
 */
#include "core/account_service_setting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/browser_home_state.h"
#include "support/account_test_service.h"
#include "support/counting_random_source.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"

using namespace quillfern;

namespace {

// Two services on loopback: `built` stands for the build's own, `other` for a self-hosted
// one. A profile signed in to one of them, with sync switched on and a cursor into its log.
class AccountServiceSettingTest : public ::testing::Test {
  protected:
    void signInTo(test::AccountTestService& service) {
        // The same user is added to whichever service is used, and the token comes from that
        // service's own session.
        service.addUser({.username = "ada", .password = "pw", .emailMasked = "a***@x.test"});
        token = service.createSession("ada");
        // The token sits in the secure store under the session key, as a signed-in profile keeps
        // it.
        runTaskOn(secureStore.write(BrowserAccountService::sessionKey, token));
        preferences.put("sync_bookmarks_enabled", true);
        // Sync is on with a nonzero cursor, so the tests can see both of them reset.
        preferences.put("sync_cursor", std::int64_t{42});
    }
    static void runTaskOn(Task<void> task) { test::runTask(std::move(task)); }

    // Starts a window as a launch with `requested` would.
    BrowserHomeState& start(std::optional<std::string> requested) {
        // emplace replaces any earlier window; every start gets the build's origin and CA file,
        // plus the requested origin as a launch would pass it.
        window.emplace(
            HomeServices{.preferences = preferences,
                         .secureStore = secureStore,
                         .clock = clock,
                         .random = random,
                         .accountOptions = {.origin = built.origin(),
                                            .caFile = test::AccountTestService::caFile()},
                         .requestedAccountOrigin = std::move(requested)});
        window->start({});
        return *window;
    }
    bool keyringHoldsSession() {
        return test::runTask(secureStore.read(BrowserAccountService::sessionKey)).has_value();
    }
    std::optional<std::string> storedOrigin() const {
        return preferences.getString(AccountServiceSetting::key);
    }

    test::AccountTestService built;
    test::AccountTestService other;
    test::MemoryPreferenceStore preferences;
    test::MemorySecureStore secureStore;
    test::ManualClock clock;
    test::CountingRandomSource random;
    std::string token;
    std::optional<BrowserHomeState> window;
};

TEST_F(AccountServiceSettingTest, MovingToAnotherServiceSignsOutEverywhereFirst) {
    struct Case {
        const char* name;
        bool profileNamesOther;                // else the profile uses the build's service
        std::optional<std::string> requested;  // "other", "" (the build's) or none
    };
    // The session lives on the service the profile names before the launch.
    const Case cases[] = {
        {"to a self-hosted service", false, "other"},
        {"back to the build's own", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::AccountTestService& former = c.profileNamesOther ? other : built;
        test::AccountTestService& next = c.profileNamesOther ? built : other;
        if (c.profileNamesOther) {
            preferences.put(AccountServiceSetting::key, other.origin());
        }
        signInTo(former);
        // "other" stands for the self-hosted origin here; the only other value is the empty
        // string, which names the build's own service.
        const std::string requested = *c.requested == "other" ? other.origin() : "";
        BrowserHomeState& state = start(requested);
        // The stored origin is polled because the switch completes asynchronously, and after
        // moving back it becomes the empty string.
        ASSERT_TRUE(test::iterateUntil([&] { return storedOrigin() == requested; }))
            << "later launches stay with the new service";

        EXPECT_EQ(state.account.origin(), next.origin());
        EXPECT_FALSE(state.account.hasSession());
        EXPECT_FALSE(keyringHoldsSession());
        EXPECT_FALSE(state.sync->bookmarksEnabled());
        EXPECT_EQ(preferences.getInt("sync_cursor"), 0) << "the former log's cursor is gone";
        EXPECT_TRUE(test::iterateUntil([&] { return !former.hasSession(token); }))
            << "the former service ended the session";
        // No profile request reached the new service, which shows the old token was not used
        // there.
        EXPECT_EQ(next.requestCount("/api/account/browser/profile"), 0u)
            << "the former token never reaches the new service";
        // The window and preferences are reset so the next case starts with a fresh profile, while
        // both services keep running.
        window.reset();
        preferences = {};
    }
}

TEST_F(AccountServiceSettingTest, TheSameServiceKeepsTheSession) {
    struct Case {
        const char* name;
        bool profileNamesOther;
        std::optional<std::string> requested;
    };
    const Case cases[] = {
        {"no choice at launch", false, std::nullopt},
        {"the profile's own self-hosted service", true, std::nullopt},
        {"the same service named again", true, "other"},
        {"the build's own named as default", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::AccountTestService& service = c.profileNamesOther ? other : built;
        if (c.profileNamesOther) {
            preferences.put(AccountServiceSetting::key, other.origin());
        }
        signInTo(service);
        std::optional<std::string> requested = c.requested;
        // "other" is replaced by the self-hosted origin; nullopt and the empty string pass through
        // unchanged.
        if (requested == "other") {
            requested = other.origin();
        }
        BrowserHomeState& state = start(requested);
        // A loaded profile shows that the service accepted the kept session.
        ASSERT_TRUE(test::iterateUntil([&] { return state.account.profile().has_value(); }));

        EXPECT_EQ(state.account.origin(), service.origin());
        EXPECT_EQ(state.account.profile()->username, "ada");
        EXPECT_TRUE(keyringHoldsSession());
        EXPECT_TRUE(service.hasSession(token));
        EXPECT_EQ(preferences.getBool("sync_bookmarks_enabled"), true);
        window.reset();
        preferences = {};
    }
}

TEST(AccountServiceSettingChoice, AValueNoLaunchCouldStoreFallsBackToTheBuildsService) {
    test::MemoryPreferenceStore preferences;
    for (const char* stored : {"http://plain.example", "not an address", ""}) {
        preferences.put(AccountServiceSetting::key, std::string(stored));
        // Made directly with the build's origin and no requested origin.
        const AccountServiceSetting setting(preferences, "https://built.example", std::nullopt);
        EXPECT_EQ(setting.origin(), "https://built.example") << stored;
        // Nothing is reported as being left when the stored value is ignored.
        EXPECT_FALSE(setting.leaving().has_value()) << stored;
    }
}

}  // namespace
