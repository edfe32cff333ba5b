// Merges a page of pulled bookmark records into a local list of the same size, at 1,000 and at
// 10,000, and prints the times and their ratio (about 10 when the merge is linear, about 100
// when every record scans the list). Then runs one whole cycle that pushes 10,000 bookmarks to
// the account test service on loopback, beside a cycle that pushes nothing, in the same run.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "sync/pulled_changes.h"
#include "sync_test_profile.h"

using namespace quillfern;
using Json = nlohmann::ordered_json;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 11;

std::string idOf(int n) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    return id;
}

std::string urlOf(int n) {
    return "https://site" + std::to_string(n) + ".example/page";
}

EntryList localBookmarks(int count) {
    EntryList list;
    list.reserve(count);
    for (int n = 0; n < count; ++n) {
        list.push_back(Entry{{"bookmark_id", idOf(n)},
                             {"title", "Local " + std::to_string(n)},
                             {"url", urlOf(n)},
                             {"folder_id", ""},
                             {"sort_order", "0"},
                             {"created_at", "1000"},
                             {"updated_at", "1000"},
                             {"deleted", "false"}});
    }
    return list;
}

// A realistic mix: half update known ids, a quarter arrive under a new id for a bookmarked
// address, a quarter are new; one in ten is a deletion.
Json pulledPage(int count) {
    Json changes = Json::array();
    for (int n = 0; n < count; ++n) {
        const int kind = n % 4;
        const std::string id = kind < 2 ? idOf(n) : idOf(count + n);
        const std::string url = kind < 3 ? urlOf(n) : urlOf(count + n);
        changes.push_back({{"kind", "bookmark"},
                           {"value",
                            {{"bookmark_id", id},
                             {"title", "Pulled"},
                             {"url", url},
                             {"folder_id", ""},
                             {"sort_order", n},
                             {"created_at", 1000},
                             {"updated_at", 2000 + n},
                             {"deleted", n % 10 == 0}}}});
    }
    return {{"ok", true}, {"changes", changes}};
}

// The fastest round: on a shared machine the slower ones measure the neighbours.
double bestMs(const std::vector<double>& samples) {
    return std::ranges::min(samples);
}

double timeMs(const std::function<void()>& step) {
    const auto start = SteadyClock::now();
    step();
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// The merge is pure computation on one thread: its processor time does not depend on how many
// other programs share the machine, which its wall time does.
double cpuMs(const std::function<void()>& step) {
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    step();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    return (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
}

double mergeMs(int count) {
    const Json page = pulledPage(count);
    std::vector<double> samples;
    for (int round = 0; round < kRounds; ++round) {
        EntryList bookmarks = localBookmarks(count);
        samples.push_back(cpuMs([&] { mergePulledPage(page, {.bookmarks = &bookmarks}); }));
    }
    return bestMs(samples);
}

double cycleMs(int bookmarks) {
    test::AccountTestService service;
    service.addUser({"bench", "secret", "b***@example.com", std::nullopt});
    test::MemoryPreferenceStore store;
    test::ManualClock clock{1'000'000};
    test::SyncTestProfile profile{service.origin(), store, clock};
    profile.signInAndEnable("bench", "secret");
    test::runTask(profile.sync.syncNow());  // the first cycle's preferences out of the way
    clock.set(3'000'000);
    for (int n = 0; n < bookmarks; ++n) {
        profile.bookmarks.push_back(Entry{
            {"title", "Page " + std::to_string(n)}, {"url", urlOf(n)}, {"updated_at", "2000000"}});
    }
    const double ms =
        timeMs([&] { test::runTask(profile.sync.syncNow(), std::chrono::minutes(10)); });
    if (service.changes("bench").size() < static_cast<std::size_t>(bookmarks)) {
        std::fprintf(stderr, "the service did not receive every bookmark\n");
    }
    return ms;
}

}  // namespace

int main() {
    const double small = mergeMs(1'000);
    const double large = mergeMs(10'000);
    std::printf("merge 1,000 pulled into 1,000 local:    %8.2f ms processor time\n", small);
    std::printf(
        "merge 10,000 pulled into 10,000 local:  %8.2f ms (%.2f us per record; aim < 100 ms)\n",
        large, large * 1000.0 / 10'000);
    std::printf("scaling 10,000 / 1,000:                 %8.1fx (linear ~10x, quadratic ~100x)\n",
                large / small);

    // Every request opens its own HTTPS connection, so a push costs about what the empty
    // cycle's single pull costs; the ratio shows whether the push path adds anything of its own.
    const double idle = cycleMs(0);
    const double full = cycleMs(10'000);
    const double perPush = (full - idle) / 200.0;
    std::printf("cycle pushing nothing (1 pull request): %8.1f ms wall\n", idle);
    std::printf(
        "cycle pushing 10,000 bookmarks:         %8.1f ms wall (200 pushes, %.1f ms each, "
        "%.2fx the empty cycle's request)\n",
        full, perPush, perPush / idle);
    return 0;
}
