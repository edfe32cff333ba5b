// persist and restore of a large profile (10,000 bookmarks, 300 history and 100 download
// entries) through the SQLite preference store, each against a bare SQLite write or read of the
// same bytes measured in the same run. For each it shows the wall time and the longest single
// main-loop step, the measure of how long the window could not react.

#include <glib.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/browser_home_state.h"
#include "core/state_persistence.h"
#include "core/stored_list_reader.h"
#include "platform/sqlite_preference_store.h"
#include "platform/thread_cpu_time.h"
#include "support/counting_random_source.h"
#include "support/manual_clock.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

using namespace quillfern;

namespace {

constexpr int rounds = 15;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The bytes of the blocks malloc maps on their own, for every thread: among them each text of
// a megabyte or more, such as a long stored list and any copy of it.
double largeBlocksMb() {
    return static_cast<double>(mallinfo2().hblkhd) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double medianMs(const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        work();
        times.push_back(msSince(start));
    }
    return median(times);
}

// The main thread's own time (user and system), which a loaded machine does not stretch.
double threadCpuMs() {
    return std::chrono::duration<double, std::milli>(threadCpuTime()).count();
}

struct Run {
    double wallMs = 0;
    double longestStepMs = 0;
    // The most main-thread time one step took, whether or not the thread was running all along.
    double longestStepCpuMs = 0;
};

// Starts the task returned by `start` (that call is the first main-loop step) and drives the
// default main context until it ends, timing each dispatch but not the waiting in between.
Run drive(const std::function<Task<void>()>& start) {
    bool finished = false;
    auto begin = Clock::now();
    const double beginCpu = threadCpuMs();
    test::startDetached([](Task<void> task, bool& done) -> Task<void> {
        co_await std::move(task);
        done = true;
    }(start(), finished));
    Run run{
        .wallMs = 0, .longestStepMs = msSince(begin), .longestStepCpuMs = threadCpuMs() - beginCpu};
    GMainContext* context = g_main_context_default();
    g_main_context_acquire(context);
    std::vector<GPollFD> fds(16);
    while (!finished) {
        gint priority = 0;
        gint timeout = -1;
        g_main_context_prepare(context, &priority);
        gint count;
        while ((count = g_main_context_query(context, priority, &timeout, fds.data(),
                                             static_cast<gint>(fds.size()))) >
               static_cast<gint>(fds.size())) {
            fds.resize(static_cast<std::size_t>(count));
        }
        g_poll(fds.data(), static_cast<guint>(count), timeout);
        if (g_main_context_check(context, priority, fds.data(), count)) {
            auto step = Clock::now();
            const double stepCpu = threadCpuMs();
            g_main_context_dispatch(context);
            run.longestStepMs = std::max(run.longestStepMs, msSince(step));
            run.longestStepCpuMs = std::max(run.longestStepCpuMs, threadCpuMs() - stepCpu);
        }
    }
    g_main_context_release(context);
    run.wallMs = msSince(begin);
    return run;
}

struct Figures {
    double wallMs;
    // Of each round's longest step: the median, and the longest of all, which on a loaded
    // machine also catches the times the process was not scheduled.
    double medianLongestStepMs;
    double longestStepMs;
    // The median of each round's longest step in main-thread time.
    double medianLongestStepCpuMs;
};

// `prepare` runs before each round, outside the timing.
Figures measure(const std::function<void()>& prepare, const std::function<Task<void>()>& start) {
    std::vector<double> walls;
    std::vector<double> steps;
    std::vector<double> cpuSteps;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        Run run = drive(start);
        walls.push_back(run.wallMs);
        steps.push_back(run.longestStepMs);
        cpuSteps.push_back(run.longestStepCpuMs);
    }
    return {median(walls), median(steps), *std::max_element(steps.begin(), steps.end()),
            median(cpuSteps)};
}

// The way lists were read before: a whole JSON tree, then each element converted.
std::size_t readAsTree(const std::string& text) {
    EntryList entries;
    for (const auto& element : nlohmann::ordered_json::parse(text)) {
        entries.push_back(*Entry::fromJson(element));
    }
    return entries.size();
}

void check(int code, sqlite3* db) {
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// The same table, journal and sync settings as the preference store, without any of its code.
class BareSqlite {
  public:
    explicit BareSqlite(const std::filesystem::path& file) {
        check(sqlite3_open(file.c_str(), &_db), _db);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec(
            "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, "
            "type TEXT NOT NULL, value NOT NULL)");
    }
    ~BareSqlite() { sqlite3_close(_db); }

    void write(const std::vector<std::pair<std::string, std::string>>& rows) {
        exec("BEGIN");
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(_db,
                                 "INSERT INTO preferences (key, type, value) VALUES (?1, 'text', "
                                 "?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                                 -1, &statement, nullptr),
              _db);
        for (const auto& [key, value] : rows) {
            sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()),
                              SQLITE_STATIC);
            sqlite3_bind_text(statement, 2, value.data(), static_cast<int>(value.size()),
                              SQLITE_STATIC);
            check(sqlite3_step(statement), _db);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        exec("COMMIT");
    }

    std::size_t readAll() {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(_db, "SELECT key, type, value FROM preferences", -1, &statement,
                                 nullptr),
              _db);
        std::vector<std::string> values;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)),
                                static_cast<std::size_t>(sqlite3_column_bytes(statement, 2)));
        }
        sqlite3_finalize(statement);
        std::size_t bytes = 0;
        for (const auto& value : values) {
            bytes += value.size();
        }
        return bytes;
    }

  private:
    void exec(const char* sql) { check(sqlite3_exec(_db, sql, nullptr, nullptr, nullptr), _db); }
    sqlite3* _db = nullptr;
};

struct Window {
    explicit Window(PreferenceStore& store)
        : state(HomeServices{
              .preferences = store, .secureStore = secrets, .clock = clock, .random = random}) {}
    test::MemorySecureStore secrets;
    test::ManualClock clock;
    test::CountingRandomSource random;
    BrowserHomeState state;
};

// The bookmarks a profile holds, and the length of each title in bytes (0: a short title).
struct ProfileSize {
    int bookmarks;
    std::size_t titleBytes;
};

std::string titleOf(int number, std::size_t bytes) {
    std::string title = "A bookmarked page about topic number " + std::to_string(number);
    while (bytes != 0 && title.size() < bytes) {
        title += " and more";
    }
    return bytes != 0 ? title.substr(0, bytes) : title;
}

void fill(BrowserHomeState& state, ProfileSize size) {
    for (int i = 0; i < size.bookmarks; ++i) {
        std::string n = std::to_string(i);
        state.bookmarks.push_back(Entry{{"bookmark_id", "3f2a9c1e-07b4-4d2a-9e1f-5b6c7d8e" + n},
                                        {"title", titleOf(i, size.titleBytes)},
                                        {"url", "https://www.example.com/articles/" + n + "/read"},
                                        {"folder_id", ""},
                                        {"sort_order", "0"},
                                        {"created_at", "1718000000000"},
                                        {"updated_at", "1718000000000"},
                                        {"deleted", "false"}});
    }
    for (int i = 0; i < 300; ++i) {
        std::string n = std::to_string(i);
        state.history.push_back(
            Entry{{"title", "Visited page " + n}, {"url", "https://news.example.org/" + n}});
    }
    for (int i = 0; i < 100; ++i) {
        std::string name = "report-" + std::to_string(i) + ".pdf";
        state.downloads.push_back(Entry{{"name", name},
                                        {"path", "/home/user/Documents/" + name},
                                        {"url", "https://files.example.net/" + name}});
    }
    for (int i = 0; i < 4; ++i) {
        state.newTab();
    }
}

std::vector<std::pair<std::string, std::string>> asText(const std::vector<PreferenceWrite>& w) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const PreferenceWrite& write : w) {
        if (const auto* text = std::get_if<std::string>(&write.value)) {
            rows.emplace_back(write.key, *text);
        } else {
            rows.emplace_back(write.key, std::get<bool>(write.value) ? "1" : "0");
        }
    }
    return rows;
}

// The large blocks one persist of a new profile leaves in memory: the stored texts in the
// store's memory, and whatever the writer keeps to compare the next write with.
double largeBlocksLeftByAPersistMb(ProfileSize size) {
    test::TempDir dir;
    auto store = SqlitePreferenceStore::open(dir.path() / "prefs.sqlite3");
    Window window(*store);
    test::runTask(window.state.restore());
    fill(window.state, size);
    const double before = largeBlocksMb();
    drive([&] { return window.state.persist(); });
    return largeBlocksMb() - before;
}

void run(ProfileSize size, double stepAimMs) {
    const double memoryGrowthMb = largeBlocksLeftByAPersistMb(size);
    test::TempDir dir;
    auto store = SqlitePreferenceStore::open(dir.path() / "prefs.sqlite3");
    auto writer = std::make_unique<Window>(*store);
    // As at start-up: nothing is stored before the (empty) store has been taken over.
    test::runTask(writer->state.restore());
    fill(writer->state, size);

    // The part of a persist's snapshot that grows with the list, when the bookmarks changed
    // (copied) and when they did not (compared with the last snapshot's).
    StateSnapshot snapshot{.history = writer->state.history,
                           .downloads = writer->state.downloads,
                           .searchEngine = writer->state.searchEngine};
    for (const BrowserTab& tab : writer->state.tabList().tabs()) {
        snapshot.tabs.push_back(tab);
    }
    double snapshotMs = medianMs(
        [&] { snapshot.bookmarks = std::make_shared<const EntryList>(writer->state.bookmarks); });
    bool same = false;
    double compareMs = medianMs([&] { same = *snapshot.bookmarks == writer->state.bookmarks; });
    if (!same) {
        throw std::runtime_error("the copied bookmarks differ");
    }
    std::vector<PreferenceWrite> writes;
    double encodeMs = medianMs([&] { writes = StatePersistence::writes(snapshot); });
    auto rows = asText(writes);
    std::size_t bytes = 0;
    for (const auto& [key, value] : rows) {
        bytes += value.size();
    }
    // Every key changed: the bookmarks too, as when one is added.
    int round = 0;
    auto changeEverything = [&] {
        writer->state.bookmarks.front().set("title", "Renamed " + std::to_string(++round));
        writer->state.history.front().set("title", "Visited " + std::to_string(round));
        writer->state.tab().url = "https://www.example.com/" + std::to_string(round);
    };
    Figures persist = measure(changeEverything, [&] { return writer->state.persist(); });
    // A navigation: the tabs and the history change, the 10,000 bookmarks do not.
    auto navigate = [&] {
        writer->state.history.front().set("title", "Visited " + std::to_string(++round));
        writer->state.tab().url = "https://www.example.com/" + std::to_string(round);
    };
    Figures navigation = measure(navigate, [&] { return writer->state.persist(); });

    BareSqlite bare(dir.path() / "bare.sqlite3");
    double bareWriteMs = medianMs([&] { bare.write(rows); });
    // The bare write of just what a navigation changes.
    std::vector<std::pair<std::string, std::string>> navigationRows;
    for (const auto& row : rows) {
        if (row.first == "tabs" || row.first == "history") {
            navigationRows.push_back(row);
        }
    }
    double bareNavigationMs = medianMs([&] { bare.write(navigationRows); });

    writer.reset();
    store.reset();
    store = SqlitePreferenceStore::open(dir.path() / "prefs.sqlite3");
    const std::string& bookmarks = std::get<std::string>(writes[1].value);
    double treeMs = medianMs([&] { readAsTree(bookmarks); });
    double saxMs = medianMs([&] { readStoredEntries(bookmarks); });
    std::unique_ptr<Window> reader;
    Figures restore = measure([&] { reader = std::make_unique<Window>(*store); },
                              [&] { return reader->state.restore(); });
    if (reader->state.bookmarks.size() != static_cast<std::size_t>(size.bookmarks)) {
        throw std::runtime_error("restore lost bookmarks");
    }
    double bareReadMs = medianMs([&] { bare.readAll(); });
    // The first persist after a restore, with the restored bookmarks unchanged.
    reader->state.tab().url = "https://www.example.com/after-restore";
    Run firstPersist = drive([&] { return reader->state.persist(); });
    reader.reset();
    // As the browser starts: the restore, then the sync engine's load, which completes the
    // bookmarks and stores them.
    auto starter = std::make_unique<Window>(*store);
    Run startUp = drive([&] {
        starter->state.start({});
        return starter->state.started();
    });

    std::size_t titleBytes = 0;
    for (const Entry& bookmark : starter->state.bookmarks) {
        titleBytes += bookmark.value("title").size();
    }
    std::printf(
        "\n%d bookmarks, %.1f MB of titles; stored bytes per persist: %zu; %d rounds, medians "
        "unless said; aim for the longest main-loop step: %.0f ms\n",
        size.bookmarks, static_cast<double>(titleBytes) / 1e6, bytes, rounds, stepAimMs);
    std::printf(
        "persist: bookmarks copied %6.2f ms, compared unchanged %6.2f ms, JSON in one go %6.2f "
        "ms\n",
        snapshotMs, compareMs, encodeMs);
    std::printf(
        "persist, all keys changed: until on disk %7.2f ms   bare SQLite write %7.2f ms   ratio "
        "%5.2f   longest main-loop step %6.2f ms (max %6.2f ms; main thread's own %6.2f ms)\n",
        persist.wallMs, bareWriteMs, persist.wallMs / bareWriteMs, persist.medianLongestStepMs,
        persist.longestStepMs, persist.medianLongestStepCpuMs);
    std::printf(
        "persist, a navigation:   until on disk %7.2f ms   bare SQLite write of tabs and history "
        "%7.2f ms   ratio %5.2f   longest main-loop step %6.2f ms (max %6.2f ms; main thread's own "
        "%6.2f ms)\n",
        navigation.wallMs, bareNavigationMs, navigation.wallMs / bareNavigationMs,
        navigation.medianLongestStepMs, navigation.longestStepMs,
        navigation.medianLongestStepCpuMs);
    std::printf("restore: bookmarks as JSON tree %6.2f ms, through SAX %6.2f ms\n", treeMs, saxMs);
    std::printf(
        "restore: until taken over %7.2f ms   bare SQLite read  %7.2f ms   ratio %5.2f"
        "   longest main-loop step %6.2f ms (max %6.2f ms; main thread's own %6.2f ms)\n",
        restore.wallMs, bareReadMs, restore.wallMs / bareReadMs, restore.medianLongestStepMs,
        restore.longestStepMs, restore.medianLongestStepCpuMs);
    std::printf(
        "first persist after the restore: until on disk %7.2f ms   longest main-loop step "
        "%6.2f ms (main thread's own %6.2f ms)\n",
        firstPersist.wallMs, firstPersist.longestStepMs, firstPersist.longestStepCpuMs);
    std::printf(
        "start-up, the restore and the sync engine's load until stored: %7.2f ms   longest "
        "main-loop step %6.2f ms (main thread's own %6.2f ms)\n",
        startUp.wallMs, startUp.longestStepMs, startUp.longestStepCpuMs);
    std::printf("large blocks a persist leaves in memory: %.1f MB (stored texts %.1f MB)\n",
                memoryGrowthMb, static_cast<double>(bytes) / 1e6);
}

}  // namespace

int main() {
    // A large profile, with the aims for a navigation's persist and a restore.
    run({.bookmarks = 10'000, .titleBytes = 0}, 4);
    // A profile at the limits: it must still start and save without a dropped frame.
    run({.bookmarks = 100'000, .titleBytes = 100}, 16);
    return 0;
}
