// A restart with 20 tabs of 50 back/forward entries each, against the same 20 tabs without
// lists (the restore of before), measured in the same run through the SQLite preference store
// and a real engine view. What counts is the main thread's own time, the time the window
// cannot react: opening the store (which reads every value), the window state's restore (the
// stored texts are decoded off the main loop) and the current tab's first view up to its
// page's load, with and without its list. The other tabs' lists wait for their tabs to be
// shown, so at start they cost only their reading.
//
// Run under a display: xvfb-run -a build/bench/session/back_forward_restore_bench

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/back_forward_session.h"
#include "content/profile_session.h"
#include "content/web_view.h"
#include "core/browser_home_state.h"
#include "platform/sqlite_preference_store.h"
#include "platform/thread_cpu_time.h"
#include "support/counting_random_source.h"
#include "support/manual_clock.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "support/site_server.h"
#include "support/temp_dir.h"

using namespace quillfern;
using namespace std::chrono_literals;

namespace {

constexpr int tabCount = 20;
constexpr int entryCount = 50;
constexpr int rounds = 11;
constexpr double aimMs = 5;

double cpuMs() {
    return std::chrono::duration<double, std::milli>(threadCpuTime()).count();
}

// The median main-thread time of `work` over the rounds; `prepare` runs first, untimed.
double medianCpuMs(const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        const double start = cpuMs();
        work();
        times.push_back(cpuMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A window state over `store`; its other services are never used here, so all share one set.
std::unique_ptr<BrowserHomeState> windowOver(PreferenceStore& store) {
    static test::MemorySecureStore secrets;
    static test::ManualClock clock;
    static test::CountingRandomSource random;
    return std::make_unique<BrowserHomeState>(HomeServices{
        .preferences = store, .secureStore = secrets, .clock = clock, .random = random});
}

// The address of the `n`th page a tab went through, as long as a news site's article address.
std::string pageUrl(const test::SiteServer& site, int tab, int n) {
    return site.url("/titled.html?section=world&article=" + std::to_string(tab * 1000 + n) +
                    "&utm_source=front-page&ref=related-articles");
}

// A window showing one view at a time, as the browser's page area does: the engine holds back
// the loads of a view that is not shown.
GtkWindow* pageArea() {
    static GtkWindow* window = [] {
        auto* created = GTK_WINDOW(gtk_window_new());
        gtk_window_present(created);
        return created;
    }();
    return window;
}

// A view started with `config`, driven until its first page has loaded.
void loadFirstPage(const WebViewConfig& config) {
    WebView view(config);
    view.navigationRequested.connect([](const std::string&) { return true; });
    gtk_window_set_child(pageArea(), view.widget());
    bool finished = false;
    view.loadFinished.connect([&](auto) { finished = true; });
    view.loadFailed.connect([&](auto) { finished = true; });
    view.start();
    test::iterateUntil([&] { return finished; }, 60s);
    gtk_window_set_child(pageArea(), nullptr);
}

// The list of a tab that went through `entryCount` pages of the site.
std::string listOfManyPages(const test::SiteServer& site, WebKitNetworkSession* session) {
    WebView view(WebViewConfig{.initialUrl = pageUrl(site, 0, 0), .profileSession = session});
    view.navigationRequested.connect([](const std::string&) { return true; });
    gtk_window_set_child(pageArea(), view.widget());
    int finished = 0;
    view.loadFinished.connect([&](auto) { ++finished; });
    view.start();
    for (int n = 0; n < entryCount; ++n) {
        if (n != 0) {
            view.load(pageUrl(site, 0, n));
        }
        if (!test::iterateUntil([&] { return finished == n + 1; }, 60s)) {
            throw std::runtime_error("page " + std::to_string(n) + " did not load");
        }
    }
    gtk_window_set_child(pageArea(), nullptr);
    return BackForwardSession::capture(view.engine());
}

// Stores 20 tabs, each with `list` when it is not empty.
void storeProfile(const std::filesystem::path& file, const test::SiteServer& site,
                  const std::string& list) {
    auto store = SqlitePreferenceStore::open(file);
    auto window = windowOver(*store);
    BrowserHomeState& state = *window;
    test::runTask(state.restore());
    for (int tab = 0; tab < tabCount; ++tab) {
        if (tab != 0) {
            state.newTab();
        }
        state.update([&] { state.tab().url = pageUrl(site, 0, entryCount - 1); });
        if (!list.empty()) {
            state.recordBackForward(state.tab().id, list);
        }
    }
    test::runTask(state.persist());
}

struct Figures {
    double openMs;
    double restoreMs;
    double firstViewMs;
};

Figures measure(const std::filesystem::path& file, WebKitNetworkSession* session) {
    std::unique_ptr<SqlitePreferenceStore> store;
    std::unique_ptr<BrowserHomeState> window;
    Figures figures{};
    figures.openMs =
        medianCpuMs([&] { store.reset(); }, [&] { store = SqlitePreferenceStore::open(file); });
    figures.restoreMs = medianCpuMs([&] { window = windowOver(*store); },
                                    [&] { test::runTask(window->restore()); });
    const BrowserTab current = window->tab();
    // A window restored anew for each round, as a list is given once per tab.
    std::unique_ptr<BrowserHomeState> restored;
    figures.firstViewMs = medianCpuMs(
        [&] {
            restored = windowOver(*store);
            test::runTask(restored->restore());
        },
        [&] {
            loadFirstPage(WebViewConfig{
                .initialUrl = current.url,
                .profileSession = session,
                .backForwardList = restored->backForwardForNewView(current.id),
            });
        });
    return figures;
}

}  // namespace

int main() {
    gtk_init();
    test::SiteServer site;
    test::TempDir dir;
    auto session = openProfileSession(dir.path() / "data", dir.path() / "cache");

    const std::string list = listOfManyPages(site, session.get());
    storeProfile(dir.path() / "with-lists.sqlite3", site, list);
    storeProfile(dir.path() / "without.sqlite3", site, "");
    // Warms the engine's processes and the cache, so that neither profile pays for them.
    loadFirstPage(
        WebViewConfig{.initialUrl = pageUrl(site, 0, 0), .profileSession = session.get()});

    const Figures before = measure(dir.path() / "without.sqlite3", session.get());
    const Figures after = measure(dir.path() / "with-lists.sqlite3", session.get());
    const double added = (after.openMs - before.openMs) + (after.restoreMs - before.restoreMs) +
                         (after.firstViewMs - before.firstViewMs);
    std::printf(
        "%d tabs, each a list of %d entries in %zu bytes (%zu stored for all); main thread's "
        "own time, median of %d rounds\n",
        tabCount, entryCount, list.size(), list.size() * tabCount, rounds);
    std::printf("%-44s %10s %12s %8s\n", "", "before", "with lists", "added");
    std::printf("%-44s %8.2f ms %10.2f ms %5.2f ms\n", "opening the store (reads every value)",
                before.openMs, after.openMs, after.openMs - before.openMs);
    std::printf("%-44s %8.2f ms %10.2f ms %5.2f ms\n", "the window state's restore",
                before.restoreMs, after.restoreMs, after.restoreMs - before.restoreMs);
    std::printf("%-44s %8.2f ms %10.2f ms %5.2f ms\n",
                "the current tab's view up to its loaded page", before.firstViewMs,
                after.firstViewMs, after.firstViewMs - before.firstViewMs);
    std::printf("main-loop time the lists add at restore: %.2f ms (aim: under %.0f ms)\n", added,
                aimMs);
    return 0;
}
