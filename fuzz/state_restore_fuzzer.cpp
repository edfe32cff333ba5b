// A window start over any stored tabs and bookmarks text: restoring never throws, and the
// window it leaves has at least one tab, unique tab ids and a current tab that is one of them.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "core/browser_home_state.h"
#include "fuzz_check.h"
#include "support/counting_random_source.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"

using namespace quillfern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The stored tabs, then after the first NUL the stored bookmarks.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    test::MemoryPreferenceStore store;
    store.put("tabs", std::string(input.substr(0, split)));
    if (split != std::string_view::npos) {
        store.put("bookmarks", std::string(input.substr(split + 1)));
    }
    test::MemorySecureStore secureStore;
    test::ManualClock clock;
    test::CountingRandomSource random;
    BrowserHomeState state(HomeServices{
        .preferences = store, .secureStore = secureStore, .clock = clock, .random = random});
    test::runTask(state.restore());

    const auto& tabs = state.tabList().tabs();
    FUZZ_CHECK(!tabs.empty());
    std::set<std::int64_t> ids;
    for (const BrowserTab& tab : tabs) {
        FUZZ_CHECK(ids.insert(tab.id).second);
    }
    FUZZ_CHECK(ids.contains(state.tabList().currentTabId()));
    return 0;
}
