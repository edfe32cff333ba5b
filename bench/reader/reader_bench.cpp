// The reader panel on a long page: the longest main-loop step (the main thread's processor
// time) from the reader text's arrival to the frame that shows all of it, for 1 MB of text,
// beside a plain label given 1 KB in the same window, the same run.
//
//     dbus-run-session -- xvfb-run -a build/bench/reader/reader_bench

#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <cstdio>
#include <string>

#include "bench_window.h"
#include "core/browser_home_state.h"
#include "timed_loop.h"
#include "ui/browser_home.h"
#include "ui/reader_panel.h"

namespace quillfern {
namespace {

using bench::milliseconds;
using bench::TimedLoop;
using bench::WallClock;

// Paragraphs of prose of some 600 bytes, as a documentation page's text has them, up to
// `bytes`.
std::string prose(std::size_t bytes) {
    const char* words[] = {"the",   "process", "file",  "descriptor",  "returns", "path",
                           "flags", "system",  "call",  "environment", "may",     "raise",
                           "error", "when",    "value", "directory",   "of",      "a"};
    std::string text;
    for (std::size_t n = 0; text.size() < bytes; ++n) {
        text += words[(n * 7 + n / 5) % std::size(words)];
        text += n % 97 == 96 ? ".\n\n" : (n % 13 == 12 ? ". " : " ");
    }
    text.resize(bytes);
    return text;
}

struct Figures {
    double longestStepMs = 0;
    double untilShownMs = 0;
    std::size_t steps = 0;
};

// `show` puts the text up in one step; then the loop turns until `shown` and a frame more.
template <typename Show, typename Shown>
bool measure(Gtk::Widget& widget, Show show, Shown shown, Figures& figures) {
    TimedLoop loop;
    if (!loop.nextFrame(widget)) {
        return false;
    }
    loop.reset();
    auto start = WallClock::now();
    loop.step(show);
    if (!loop.runUntil(shown) || !loop.nextFrame(widget)) {
        return false;
    }
    figures = {loop.longest, milliseconds(WallClock::now() - start), loop.steps.size()};
    return true;
}

int run() {
    bench::BenchWindow bench;
    BrowserHomeState& state = bench.state;
    BrowserHome* home = bench.home;
    TimedLoop loop;
    if (!loop.runUntil([&] { return home->get_mapped(); })) {
        return 1;
    }

    // The baseline: a plain label, as the panel once held its text, with 1 KB.
    Figures label;
    Gtk::Window labelWindow;
    Gtk::Label plain;
    plain.set_wrap(true);
    labelWindow.set_child(plain);
    labelWindow.set_default_size(1000, 800);
    labelWindow.present();
    const std::string kilobyte = prose(1024);
    if (!loop.runUntil([&] { return plain.get_mapped(); }) ||
        !measure(
            plain, [&] { plain.set_text(kilobyte); }, [] { return true; }, label)) {
        return 1;
    }
    labelWindow.hide();

    Figures reader;
    const std::string megabyte = prose(1 << 20);
    ReaderPanel& panel = home->readerPanel();
    if (!measure(
            *home, [&] { state.update([&] { state.readerText = megabyte; }); },
            [&] { return panel.get_mapped() && panel.showsAllText(); }, reader)) {
        std::fprintf(stderr, "the reader panel did not show the text within a minute\n");
        return 1;
    }

    std::printf("%-46s %12s %12s\n", "", "label 1 KB", "reader 1 MB");
    std::printf("%-46s %12.1f %12.1f\n", "longest main-loop step, ms (processor time)",
                label.longestStepMs, reader.longestStepMs);
    std::printf("%-46s %12.1f %12.1f\n", "until all of it is shown, ms (wall clock)",
                label.untilShownMs, reader.untilShownMs);
    std::printf("%-46s %12zu %12zu\n", "main-loop steps on the way", label.steps, reader.steps);
    std::printf("reader / label, longest step: %.1fx\n",
                reader.longestStepMs / label.longestStepMs);
    return 0;
}

}  // namespace
}  // namespace quillfern

int main() {
    return quillfern::run();
}
