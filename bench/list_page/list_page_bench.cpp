// The bookmarks page on a long list: from asking for the page to its first frame, the longest
// main-loop step on the way, the same while scrolling through it, and the process's resident
// memory, for 100,000 bookmarks (the stored lists' limit, 100-byte titles) against 10 and 1,000
// in the same run. Each size runs in a process of its own, so that one does not inherit the
// other's memory.
//
//     dbus-run-session -- xvfb-run -a build/bench/list_page/list_page_bench

#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "async/spawn.h"
#include "bench_window.h"
#include "core/browser_home_state.h"
#include "platform/xdg_documents.h"
#include "support/temp_dir.h"
#include "timed_loop.h"
#include "tools/bookmark_page.h"
#include "ui/browser_home.h"
#include "ui/home_menu.h"
#include "ui/list_page.h"

namespace quillfern {
namespace {

using bench::milliseconds;
using bench::TimedLoop;
using Clock = bench::WallClock;

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// A bookmark as the browser stores it, with a 100-byte title.
Entry bookmark(std::size_t number) {
    std::string text = "Bookmarked page number " + std::to_string(number) +
                       " about gardens, kernels and travel in Berlin ";
    std::string title = (text + text).substr(0, 100);
    return Entry{
        {"bookmark_id", "3f2a9c1e-07b4-4d2a-9e1f-" + std::to_string(100000000000 + number)},
        {"title", title},
        {"url", "https://www.example.com/articles/" + std::to_string(number) + "/read"},
        {"folder_id", ""},
        {"sort_order", "0"},
        {"created_at", "1718000000000"},
        {"updated_at", "1718000000000"},
        {"deleted", "false"}};
}

Gtk::Widget* findListPage(Gtk::Widget& root) {
    if (dynamic_cast<ListPage*>(&root) != nullptr) {
        return &root;
    }
    for (auto* child = root.get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
        if (Gtk::Widget* found = findListPage(*child)) {
            return found;
        }
    }
    return nullptr;
}

// Runs one size in this process and prints its figures as "name value" lines.
int measure(std::size_t count) {
    bench::BenchWindow bench;
    BrowserHomeState& state = bench.state;
    BrowserHome* home = bench.home;
    test::TempDir folder;
    XdgDocuments documents{folder.path()};
    HomeMenu menu(*home, HomeMenuServices{
                             .documents = documents, .clock = bench.clock, .random = bench.random});
    for (std::size_t i = 0; i < count; ++i) {
        state.bookmarks.push_back(bookmark(i));
    }
    TimedLoop loop;
    if (!loop.runUntil([&] { return home->get_mapped(); }) || !loop.nextFrame(*home)) {
        return 1;
    }
    long before = residentKiB();

    // What the menu's Bookmarks entry does.
    loop.reset();
    auto asked = Clock::now();
    loop.step([&] {
        spawn(menu.listPage(state.t("ui_bookmarks"), liveBookmarks(state.bookmarks), true),
              "showing the bookmarks");
    });
    Gtk::Widget* page = nullptr;
    if (!loop.runUntil([&] {
            page = findListPage(*home);
            return page != nullptr && page->get_mapped();
        }) ||
        !loop.nextFrame(*page)) {
        std::fprintf(stderr, "the page did not open within a minute\n");
        return 1;
    }
    double openMs = milliseconds(Clock::now() - asked);
    double openLongest = loop.longest;
    long opened = residentKiB();

    // Scrolls a screenful at a time through the first 40 screens, then jumps to the end.
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(page->get_first_child());
    Glib::RefPtr<Gtk::Adjustment> scroll = scroller->get_vadjustment();
    loop.reset();
    for (int step = 0; step < 40; ++step) {
        scroll->set_value(scroll->get_value() + scroll->get_page_size());
        if (!loop.nextFrame(*page)) {
            return 1;
        }
    }
    double scrollMedian = loop.median();
    double scrollLongest = loop.longest;
    loop.reset();
    scroll->set_value(scroll->get_upper());
    if (!loop.nextFrame(*page) || !loop.nextFrame(*page)) {
        return 1;
    }
    double jumpLongest = loop.longest;
    long scrolled = residentKiB();

    std::printf("open_ms %.1f\nopen_longest_step_ms %.1f\n", openMs, openLongest);
    std::printf(
        "scroll_median_step_ms %.2f\nscroll_longest_step_ms %.1f\njump_longest_step_ms %.1f\n",
        scrollMedian, scrollLongest, jumpLongest);
    std::printf("rss_before_mib %.1f\nrss_open_mib %.1f\nrss_scrolled_mib %.1f\n", before / 1024.0,
                opened / 1024.0, scrolled / 1024.0);
    return 0;
}

std::map<std::string, double> runChild(const char* self, std::size_t count) {
    std::string command = std::string(self) + " " + std::to_string(count);
    std::map<std::string, double> figures;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) {
        return figures;
    }
    char name[64];
    double value = 0;
    while (std::fscanf(child, "%63s %lf", name, &value) == 2) {
        figures[name] = value;
    }
    pclose(child);
    return figures;
}

int drive(const char* self) {
    // 10 is the baseline for opening; 1,000 already scrolls and makes as many rows as the view
    // keeps, so it is the baseline for scrolling.
    std::map<std::string, double> small = runChild(self, 10);
    std::map<std::string, double> medium = runChild(self, 1'000);
    std::map<std::string, double> large = runChild(self, 100'000);
    if (small.size() < 8 || medium.size() < 8 || large.size() < 8) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("%-50s %9s %9s %9s %9s %9s\n", "bookmarks", "10", "1,000", "100,000", "÷ 10",
                "÷ 1,000");
    auto row = [&](const char* label, const std::string& key) {
        std::printf("%-50s %9.1f %9.1f %9.1f %8.2fx %8.2fx\n", label, small[key], medium[key],
                    large[key], large[key] / small[key], large[key] / medium[key]);
    };
    row("asking for the page to its first frame, ms", "open_ms");
    row("longest main-loop step while opening, ms", "open_longest_step_ms");
    row("scrolling a screenful at a time: median step, ms", "scroll_median_step_ms");
    row("scrolling a screenful at a time: longest step, ms", "scroll_longest_step_ms");
    row("jump to the end: longest step, ms", "jump_longest_step_ms");
    row("resident before opening, MiB", "rss_before_mib");
    row("resident with the page open, MiB", "rss_open_mib");
    row("resident after scrolling to the end, MiB", "rss_scrolled_mib");
    std::printf("%-50s %9.1f %9.1f %9.1f\n", "the page's own growth (open - before), MiB",
                small["rss_open_mib"] - small["rss_before_mib"],
                medium["rss_open_mib"] - medium["rss_before_mib"],
                large["rss_open_mib"] - large["rss_before_mib"]);
    std::printf("(steps in the main thread's processor time)\n");
    return 0;
}

}  // namespace
}  // namespace quillfern

int main(int argc, char** argv) {
    if (argc > 1) {
        return quillfern::measure(static_cast<std::size_t>(std::atol(argv[1])));
    }
    return quillfern::drive(argv[0]);
}
