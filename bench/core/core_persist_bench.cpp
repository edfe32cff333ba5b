// persist and restore of a large profile (10,000 bookmarks, 300 history and 100 download
// entries) through the SQLite preference store, each against a bare SQLite write or read of the
// same bytes measured in the same run. Also shows the longest single main-loop step of each.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/browser_home_state.h"
#include "core/state_persistence.h"
#include "platform/sqlite_preference_store.h"
#include "support/counting_random_source.h"
#include "support/manual_clock.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

using namespace quillfern;

namespace {

constexpr int rounds = 15;

double medianMs(const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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
        exec("CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, "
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

void fill(BrowserHomeState& state) {
    for (int i = 0; i < 10'000; ++i) {
        std::string n = std::to_string(i);
        state.bookmarks.push_back(Entry{{"bookmark_id", "3f2a9c1e-07b4-4d2a-9e1f-5b6c7d8e" + n},
                                        {"title", "A bookmarked page about topic number " + n},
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

}  // namespace

int main() {
    test::TempDir dir;
    auto store = SqlitePreferenceStore::open(dir.path() / "prefs.sqlite3");
    auto writer = std::make_unique<Window>(*store);
    fill(writer->state);

    std::vector<PreferenceWrite> writes;
    double snapshotMs = medianMs([&] { writes = StatePersistence::writes(writer->state); });
    std::size_t bytes = 0;
    for (const auto& [key, value] : asText(writes)) {
        bytes += value.size();
    }
    double persistMs = medianMs([&] { test::runTask(writer->state.persist()); });

    BareSqlite bare(dir.path() / "bare.sqlite3");
    auto rows = asText(writes);
    double bareWriteMs = medianMs([&] { bare.write(rows); });

    writer.reset();
    store.reset();
    store = SqlitePreferenceStore::open(dir.path() / "prefs.sqlite3");
    double restoreMs = medianMs([&] {
        Window reader(*store);
        test::runTask(reader.state.restore());
        if (reader.state.bookmarks.size() != 10'000) {
            throw std::runtime_error("restore lost bookmarks");
        }
    });
    double bareReadMs = medianMs([&] { bare.readAll(); });

    std::printf("stored bytes per persist: %zu\n", bytes);
    std::printf("persist, main-loop step (snapshot and JSON): %7.2f ms\n", snapshotMs);
    std::printf("persist, until on disk:                   %7.2f ms   bare SQLite write %7.2f ms"
                "   ratio %.2f\n",
                persistMs, bareWriteMs, persistMs / bareWriteMs);
    std::printf("restore (one main-loop step):             %7.2f ms   bare SQLite read  %7.2f ms"
                "   ratio %.2f\n",
                restoreMs, bareReadMs, restoreMs / bareReadMs);
    return 0;
}
