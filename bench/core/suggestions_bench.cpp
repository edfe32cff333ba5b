// The address field's suggestions with 100,000 bookmarks and 300 history entries: the time from
// a keystroke to the rows being ready, for the words a user types one letter at a time, beside
// a plain scan of the same data in the same run (folding each title and address for each
// keystroke, then looking for the words). Also the one-off cost of folding the lists, paid when
// the address field takes the focus or the lists change.

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/address_suggestions.h"
#include "core/folded_text.h"
#include "platform/thread_cpu_time.h"

using namespace quillfern;

namespace {

// The time this thread ran: on a shared machine the wall clock also counts the time the
// thread waited for a core, which says nothing about this code.
struct Clock {
    using time_point = double;
    static double now() {
        return std::chrono::duration<double, std::milli>(threadCpuTime()).count();
    }
};

double msSince(double start) {
    return Clock::now() - start;
}

const std::vector<std::string> kWords = {
    "news",   "weather", "recipe",   "github",  "issue",  "release", "manual",   "Straße",
    "guide",  "python",  "kernel",   "Linux",   "travel", "Berlin",  "München",  "café",
    "photo",  "music",   "Москва",   "東京",    "design", "budget",  "garden",   "history",
    "review", "science", "football", "podcast", "video",  "forum",   "tutorial", "wiki"};

EntryList makeList(std::size_t count, std::mt19937& random, const std::string& prefix) {
    std::uniform_int_distribution<std::size_t> pick(0, kWords.size() - 1);
    EntryList list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string title = kWords[pick(random)] + " " + kWords[pick(random)] + " – " +
                            kWords[pick(random)] + " " + std::to_string(i);
        std::string url = "https://" + prefix + std::to_string(i) + ".example.org/" +
                          kWords[pick(random)] + "/" + std::to_string(i * 7919 % 100003);
        list.push_back(Entry{{"title", title}, {"url", url}, {"id", std::to_string(i)}});
    }
    return list;
}

// What a first version would do: fold every entry for every keystroke.
std::size_t plainScan(const std::vector<std::string>& words, const EntryList& bookmarks,
                      const EntryList& history) {
    std::size_t found = 0;
    for (const EntryList* list : {&bookmarks, &history}) {
        for (const Entry& entry : *list) {
            if (entry.value("deleted") == "true") {
                continue;
            }
            std::string text = foldText(entry.value("title")) + '\n' + foldText(entry.value("url"));
            if (std::ranges::all_of(words,
                                    [&](const std::string& word) {
                                        return text.find(word) != std::string::npos;
                                    }) &&
                ++found >= AddressSuggestions::kMaxRows - 1) {
                return found;
            }
        }
    }
    return found;
}

struct Figures {
    double median = 0;
    double max = 0;
};

Figures summarise(std::vector<double> times) {
    std::ranges::sort(times);
    return {times[times.size() / 2], times.back()};
}

}  // namespace

int main() {
    std::mt19937 random(18);
    EntryList bookmarks = makeList(100'000, random, "bm");
    EntryList history = makeList(300, random, "hist");
    std::vector<BrowserTab> tabs = {{.id = 1, .url = "https://example.org/", .title = "Example"}};
    SuggestionSources sources{.searchEngine = "Google",
                              .tabs = tabs,
                              .currentTabId = 1,
                              .bookmarks = bookmarks,
                              .history = history};

    AddressSuggestions suggestions;
    auto start = Clock::now();
    suggestions.suggest("x", sources);
    double coldFold = msSince(start);
    suggestions.listsChanged();
    start = Clock::now();
    suggestions.suggest("x", sources);
    double warmFold = msSince(start);
    bookmarks.insert(bookmarks.begin(),
                     Entry{{"title", "Neu – Straße"}, {"url", "https://neu.example/"}});
    bookmarks[500].set("title", "changed in place");
    suggestions.listsChanged();
    start = Clock::now();
    suggestions.suggest("x", sources);
    double changedFold = msSince(start);

    // Typed one letter at a time; the last ones match nothing, the slowest case (a whole scan).
    const std::vector<std::string> typed = {"github issue", "strasse berlin", "МОСКВА",
                                            "東京 music",   "bm4242",         "café review 99",
                                            "zzq nothing",  "qqqqqqqq"};
    std::vector<double> indexed;
    std::vector<double> plain;
    for (int round = 0; round < 3; ++round) {
        for (const std::string& text : typed) {
            for (std::size_t length = 1; length <= text.size(); ++length) {
                std::string prefix = text.substr(0, length);
                if (!g_utf8_validate(prefix.data(), static_cast<gssize>(prefix.size()), nullptr)) {
                    continue;
                }
                start = Clock::now();
                auto rows = suggestions.suggest(prefix, sources);
                indexed.push_back(msSince(start));
                start = Clock::now();
                plainScan(foldedWords(prefix), bookmarks, history);
                plain.push_back(msSince(start));
                if (rows.empty()) {
                    std::printf("no rows for \"%s\"\n", prefix.c_str());
                    return 1;
                }
            }
        }
    }
    Figures index = summarise(indexed);
    Figures scan = summarise(plain);
    std::printf("suggestions, 100,000 bookmarks + 300 history, %zu keystrokes (thread CPU time)\n",
                indexed.size());
    std::printf(
        "  reading the lists (once per focus or change): %.1f ms cold, %.1f ms unchanged, "
        "%.1f ms after one added and one changed\n",
        coldFold, warmFold, changedFold);
    std::printf("  keystroke to rows ready: median %.3f ms, max %.3f ms\n", index.median,
                index.max);
    std::printf("  plain scan (fold per keystroke): median %.3f ms, max %.3f ms\n", scan.median,
                scan.max);
    std::printf("  ratio plain/indexed: median %.0fx, max %.0fx\n", scan.median / index.median,
                scan.max / index.max);
    return 0;
}
