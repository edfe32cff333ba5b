// The browser profile the crash test kills: it navigates, bookmarks and syncs without pause on
// the real preference store, and reports each bookmark on its standard output once it is on
// disk. Its numbering goes on from what the profile already holds, so a restarted run carries
// the same sequence further.
//
//   crash_worker <profile dir> <account origin> <CA file> <username> <password>
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "core/browser_home_state.h"
#include "platform/sqlite_preference_store.h"
#include "platform/system_clock.h"
#include "platform/system_random_source.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "tools/bookmark_page.h"

namespace quillfern {
namespace {

std::string siteAddress(std::size_t n) {
    return "https://site-" + std::to_string(n) + ".example/";
}

Task<void> browse(BrowserHomeState& state, Clock& clock, RandomSource& random, std::string username,
                  std::string password) {
    if (!co_await state.account.login(std::move(username), std::move(password))) {
        throw std::runtime_error("the account refused the sign-in");
    }
    co_await state.sync->enableBookmarks(true);
    for (std::size_t n = liveBookmarks(state.bookmarks).size();; ++n) {
        co_await state.navigate(siteAddress(n));
        bookmark(state, clock, random);
        co_await state.persist();
        std::printf("stored %s\n", siteAddress(n).c_str());
        std::fflush(stdout);
        if (n % 3 == 0) {
            try {
                co_await state.sync->syncNow();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "sync failed: %s\n", error.what());
            }
        }
    }
}

}  // namespace
}  // namespace quillfern

int main(int argc, char** argv) {
    using namespace quillfern;
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: crash_worker PROFILE ACCOUNT-ORIGIN CA-FILE USERNAME PASSWORD\n");
        return 2;
    }
    const std::filesystem::path profile = argv[1];
    auto preferences = SqlitePreferenceStore::open(profile / "prefs.sqlite3");
    test::MemorySecureStore secureStore;
    SystemClock clock;
    SystemRandomSource random;
    BrowserHomeState state(HomeServices{.preferences = *preferences,
                                        .secureStore = secureStore,
                                        .clock = clock,
                                        .random = random,
                                        .accountOptions = {.origin = argv[2], .caFile = argv[3]}});
    bool restored = false;
    state.start({.startOpenUrlBridge = [&] { restored = true; }});
    if (!test::iterateUntil([&] { return restored; })) {
        std::fprintf(stderr, "the stored state was not restored\n");
        return 1;
    }
    // Runs until the test kills it.
    test::runTask(browse(state, clock, random, argv[4], argv[5]), std::chrono::hours(1));
    return 0;
}
