/*
 * Provides a test fixture that wires BrowserAccountService and BrowserLightSync to the account
 * test service. The session is kept in a libsecret keyring, and preferences, a clock and a
 * bookmark list are held in memory. SetUp skips the test when no D-Bus session bus is set.
 * Otherwise it registers the test users, clears any local account state and loads the sync engine,
 * and TearDown clears the account state again. fields() gives the page the account, the sync
 * engine and the language, a translator that marks its keys, and a navigator that records each URL
 * it is asked to open.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "account/browser_account_service.h"
#include "platform/libsecret_secure_store.h"
#include "platform/system_random_source.h"
#include "profile/browser_profile_page_fields.h"
#include "profile_test_users.h"
#include "refusable_secure_store.h"
#include "support/account_test_service.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "sync/browser_light_sync.h"

namespace quillfern::test {

// An account client and a sync engine over the account test service, with the session kept in
// the real keyring of the test's private D-Bus session. The test service knows the accounts of
// `addProfileTestUsers`.
class ProfileFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a session bus address the test is skipped before any member is used against the
        // keyring.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "needs a D-Bus session with an unlocked keyring";
        }
        addProfileTestUsers(service);
        runTask(account.clearLocal());
        runTask(sync.load());
    }
    void TearDown() override {
        // A skipped test never reached the keyring in SetUp, so there is nothing to clear.
        if (!IsSkipped()) {
            runTask(account.clearLocal());
        }
    }

    // A translated string reads "T:" followed by its key, so tests can assert which key was shown;
    // each navigation is recorded in `navigated` instead of being performed.
    BrowserProfilePageFields fields() {
        return {
            .account = account,
            .sync = sync,
            .t = [](std::string_view key) { return "T:" + std::string(key); },
            .language = language,
            .navigate = [this](std::string url) { navigated.push_back(std::move(url)); },
        };
    }

    // Signs "ada" in directly, as an earlier visit to the page would have.
    void signInAda() { ASSERT_TRUE(runTask(account.login("ada", "secret"))); }

    // Members are initialised in declaration order, so service, secrets, preferences, clock,
    // random and bookmarks must stay declared before the account and sync engine that use them.
    AccountTestService service;
    TempDir profileDir;
    // The keyring is given the paths of this test's own temporary profile directory.
    LibsecretSecureStore keyring{ProfilePaths::inDirectory(profileDir.path())};
    RefusableSecureStore secrets{keyring};
    MemoryPreferenceStore preferences;
    ManualClock clock;
    SystemRandomSource random;
    EntryList bookmarks;
    BrowserAccountService account{secrets, {service.origin(), AccountTestService::caFile()}};
    // Persisting does nothing and applied preferences are ignored; ad_block always reads true,
    // theme reads "system", and any other name reads "google".
    BrowserLightSync sync{account,
                          bookmarks,
                          {.persist = []() -> Task<void> { co_return; },
                           .readPreference = [](std::string_view name) -> SyncPreferenceValue {
                               if (name == "ad_block") {
                                   return true;
                               }
                               return std::string(name == "theme" ? "system" : "google");
                           },
                           .applyPreference = [](std::string_view, const SyncPreferenceValue&) {}},
                          preferences,
                          clock,
                          random};
    std::string language = "en";
    std::vector<std::string> navigated;
};

}  // namespace quillfern::test
