// Pulled sync pages through the merge: the only exception a page may raise is the account
// layer's type error, and the bookmark list keeps one entry per bookmark id.
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "account/account_type_error.h"
#include "account/browser_account_service.h"
#include "browser_light_sync_peer.h"
#include "fuzz_check.h"
#include "support/counting_random_source.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "sync/browser_light_sync.h"

using namespace quillfern;

namespace {

// A signed-in profile with both kinds of sync on, holding one bookmark.
struct Profile {
    Profile() {
        store.put("sync_bookmarks_enabled", true);
        store.put("sync_preferences_enabled", true);
        test::runTask(sync.load());
    }

    test::MemoryPreferenceStore store;
    test::MemorySecureStore secureStore;
    BrowserAccountService account{secureStore};
    test::ManualClock clock{1'718'000'000'000};
    test::CountingRandomSource random;
    EntryList bookmarks{Entry{{"bookmark_id", "b1"},
                              {"title", "One"},
                              {"url", "https://one.example/"},
                              {"updated_at", "1718000000000"}}};
    std::map<std::string, SyncPreferenceValue> values{
        {"theme", std::string("dark")}, {"search_engine", std::string("bing")}, {"ad_block", true}};
    BrowserLightSync sync{
        account,
        bookmarks,
        BrowserLightSyncHooks{
            .persist = []() -> Task<void> { co_return; },
            .readPreference =
                [this](std::string_view name) { return values.at(std::string(name)); },
            .applyPreference =
                [this](std::string_view name, const SyncPreferenceValue& value) {
                    values[std::string(name)] = value;
                }},
        store,
        clock,
        random};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto page = nlohmann::ordered_json::parse(text, nullptr, false);
    if (page.is_discarded()) {
        return 0;
    }
    Profile profile;
    try {
        BrowserLightSyncPeer::mergePage(profile.sync, page);
    } catch (const AccountTypeError&) {
        // A page of the wrong shape is refused as a whole.
    }
    std::set<std::string> ids;
    for (const Entry& entry : profile.bookmarks) {
        FUZZ_CHECK(ids.insert(entry.value("bookmark_id")).second);
    }
    FUZZ_CHECK(profile.values.size() == 3);
    return 0;
}
