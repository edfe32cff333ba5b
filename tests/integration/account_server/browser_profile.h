#pragma once

#include <map>
#include <string>

#include "account/browser_account_service.h"
#include "platform/system_random_source.h"
#include "support/memory_preference_store.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "sync/browser_light_sync.h"

namespace quillfern::test {

// One browser profile as the account client and the sync engine see it, pointed at a real
// account server: its own secrets, preference store, bookmark list and three preferences.
class BrowserProfile {
  public:
    BrowserProfile(const std::string& origin, Clock& clock)
        : account(_secrets, {origin, std::filesystem::path(QUILLFERN_SOURCE_DIR) /
                                         "tests/support/tls/ca.pem"}),
          sync(account, bookmarks,
               {.persist = []() -> Task<void> { co_return; },
                .readPreference =
                    [this](std::string_view name) { return values.at(std::string(name)); },
                .applyPreference =
                    [this](std::string_view name, const SyncPreferenceValue& value) {
                        values[std::string(name)] = value;
                    }},
               _store, clock, _random) {}

    // What the profile page does after a sign-in, with both kinds of sync turned on.
    void enableSync() {
        runTask(sync.load());
        runTask(sync.resetAfterLogout());
        runTask(sync.enableBookmarks(true));
        runTask(sync.enablePreferences(true));
    }

    void changePreference(const std::string& name, SyncPreferenceValue value) {
        values[name] = std::move(value);
        sync.markPreferenceChanged(name);
    }

    EntryList bookmarks;
    std::map<std::string, SyncPreferenceValue> values{{"theme", std::string("system")},
                                                      {"search_engine", std::string("google")},
                                                      {"ad_block", true}};

  private:
    MemorySecureStore _secrets;
    MemoryPreferenceStore _store;
    SystemRandomSource _random;

  public:
    BrowserAccountService account;
    BrowserLightSync sync;
};

}  // namespace quillfern::test
