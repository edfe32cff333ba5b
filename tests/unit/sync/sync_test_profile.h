#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account/browser_account_service.h"
#include "platform/preference_store.h"
#include "platform/system_random_source.h"
#include "support/account_test_service.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "sync/browser_light_sync.h"

namespace quillfern::test {

// One browser profile as the sync engine sees it: an account client of an account service, the
// window's bookmark list and three synchronised preferences, and `persist` writing the list
// into the given preference store as the window does.
class SyncTestProfile {
  public:
    // Signs in to the service at `origin` (the test service or the real server, both with the
    // test certificate); with the session kept in `secrets` (the keyring, say) when given,
    // else in memory.
    SyncTestProfile(const std::string& origin, PreferenceStore& store, Clock& clock,
                    SecureStore* secrets = nullptr)
        : _store(store),
          account(secrets != nullptr ? *secrets : _secrets, {origin, AccountTestService::caFile()}),
          sync(account, bookmarks,
               {.persist = [this]() { return _persist(); },
                .readPreference =
                    [this](std::string_view name) { return values.at(std::string(name)); },
                .applyPreference =
                    [this](std::string_view name, const SyncPreferenceValue& value) {
                        values[std::string(name)] = value;
                    },
                .changeBookmarks =
                    [this](const std::function<void()>& change) {
                        change();
                        bookmarkCountAfterEachChange.push_back(bookmarks.size());
                    }},
               store, clock, _random) {}

    // Signs in and resets the sync state, as the profile page does, and turns both kinds on.
    void signInAndEnable(const std::string& username, const std::string& password) {
        runTask(sync.load());
        runTask(account.login(username, password));
        runTask(sync.resetAfterLogout());
        runTask(sync.enableBookmarks(true));
        runTask(sync.enablePreferences(true));
    }

    // A change made in the settings page.
    void changePreference(const std::string& name, SyncPreferenceValue value) {
        values[name] = std::move(value);
        sync.markPreferenceChanged(name);
    }

    int persists = 0;
    EntryList bookmarks;
    // The list's length after each change the engine made through the window.
    std::vector<std::size_t> bookmarkCountAfterEachChange;
    std::map<std::string, SyncPreferenceValue> values{{"theme", std::string("system")},
                                                      {"search_engine", std::string("google")},
                                                      {"ad_block", true}};

  private:
    Task<void> _persist() {
        ++persists;
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Entry& entry : bookmarks) {
            list.push_back(entry.toJson());
        }
        co_await _store.set("bookmarks", list.dump());
    }

    PreferenceStore& _store;
    MemorySecureStore _secrets;
    SystemRandomSource _random;

  public:
    BrowserAccountService account;
    BrowserLightSync sync;
};

}  // namespace quillfern::test
