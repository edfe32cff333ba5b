// Writes a 3 MB text through SqlitePreferenceStore and reads it back, then does the same with
// bare SQLite calls in the same run, and prints the medians and their ratio.
#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sqlite_preference_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

using namespace quillfern;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 15;

double medianMs(std::vector<double> samples) {
    std::ranges::sort(samples);
    return samples[samples.size() / 2];
}

double timeMs(const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void check(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// The baseline: like the store, one long-lived connection with the same journal settings for
// writing, and a fresh connection to read the value back from the file.
class BareSqlite {
  public:
    explicit BareSqlite(const std::filesystem::path& file) : _file(file) {
        check(sqlite3_open(file.c_str(), &_db), _db);
        check(sqlite3_exec(_db,
                           "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                           "CREATE TABLE IF NOT EXISTS t (key TEXT PRIMARY KEY, value)",
                           nullptr, nullptr, nullptr),
              _db);
        check(sqlite3_prepare_v2(_db, "INSERT OR REPLACE INTO t VALUES ('page', ?1)", -1, &_insert,
                                 nullptr),
              _db);
    }
    BareSqlite(const BareSqlite&) = delete;
    BareSqlite& operator=(const BareSqlite&) = delete;
    ~BareSqlite() {
        sqlite3_finalize(_insert);
        sqlite3_close(_db);
    }

    void write(const std::string& value) {
        sqlite3_bind_text64(_insert, 1, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
        check(sqlite3_step(_insert), _db);
        sqlite3_reset(_insert);
    }

    std::string read() const {
        sqlite3* db = nullptr;
        check(sqlite3_open(_file.c_str(), &db), db);
        sqlite3_stmt* select = nullptr;
        check(
            sqlite3_prepare_v2(db, "SELECT value FROM t WHERE key = 'page'", -1, &select, nullptr),
            db);
        check(sqlite3_step(select), db);
        std::string value(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                          sqlite3_column_bytes(select, 0));
        sqlite3_finalize(select);
        sqlite3_close(db);
        return value;
    }

  private:
    std::filesystem::path _file;
    sqlite3* _db = nullptr;
    sqlite3_stmt* _insert = nullptr;
};

void report(const char* what, double store, double bare) {
    std::printf("%-28s store %8.2f ms   bare sqlite %8.2f ms   ratio %5.2f\n", what, store, bare,
                store / bare);
}

}  // namespace

int main() {
    const std::string value(3 * 1024 * 1024, 'q');
    test::TempDir folder;
    const auto storeFile = folder.path() / "prefs.sqlite3";
    const auto bareFile = folder.path() / "bare.sqlite3";

    std::vector<double> storeWrite, storeRead, bareWrite, bareRead;
    auto store = SqlitePreferenceStore::open(storeFile);
    BareSqlite bare(bareFile);
    for (int round = 0; round < kRounds; ++round) {
        // Each write a new value, so neither side can skip it.
        const std::string written = value + std::to_string(round);
        storeWrite.push_back(timeMs([&] { test::runTask(store->set("page", written)); }));
        bareWrite.push_back(timeMs([&] { bare.write(written); }));

        // Reading back from the file: opening the store reads and checks everything it holds.
        std::string storeValue, bareValue;
        storeRead.push_back(timeMs(
            [&] { storeValue = *SqlitePreferenceStore::open(storeFile)->getString("page"); }));
        bareRead.push_back(timeMs([&] { bareValue = bare.read(); }));
        if (storeValue != written || bareValue != written) {
            std::fprintf(stderr, "read back the wrong value\n");
            return 1;
        }
    }
    std::printf("3 MB text value, median of %d rounds\n", kRounds);
    report("write (until on disk)", medianMs(storeWrite), medianMs(bareWrite));
    report("read (open and read)", medianMs(storeRead), medianMs(bareRead));
    return 0;
}
