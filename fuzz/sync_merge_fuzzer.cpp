// Pulled sync pages through the merge: the only exception a page may raise is the account
// layer's type error, and the bookmark list keeps one entry per bookmark id.
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "account/account_type_error.h"
#include "fuzz_check.h"
#include "sync/pulled_changes.h"

using namespace quillfern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto page = nlohmann::ordered_json::parse(text, nullptr, false);
    if (page.is_discarded()) {
        return 0;
    }
    // Both kinds of sync on, one bookmark held.
    EntryList bookmarks{Entry{{"bookmark_id", "b1"},
                              {"title", "One"},
                              {"url", "https://one.example/"},
                              {"updated_at", "1718000000000"}}};
    PreferenceChangeTimes times{{"theme", 0}, {"search_engine", 0}, {"ad_block", 0}};
    std::map<std::string, SyncPreferenceValue> values{
        {"theme", std::string("dark")}, {"search_engine", std::string("bing")}, {"ad_block", true}};
    try {
        mergePulledPage(
            page, {.bookmarks = &bookmarks,
                   .preferenceTimes = &times,
                   .applyPreference = [&](std::string_view name, const SyncPreferenceValue& value) {
                       values[std::string(name)] = value;
                   }});
    } catch (const AccountTypeError&) {
        // A page of the wrong shape is refused as a whole.
    }
    std::set<std::string> ids;
    for (const Entry& entry : bookmarks) {
        FUZZ_CHECK(ids.insert(entry.value("bookmark_id")).second);
    }
    FUZZ_CHECK(values.size() == 3);
    FUZZ_CHECK(times.size() == 3);
    return 0;
}
