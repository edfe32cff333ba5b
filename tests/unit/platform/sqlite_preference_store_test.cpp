/*
 * Tests SqlitePreferenceStore against a real file, with a fresh temporary profile directory for
 * each test. Values of the three types are written, read back with type checks, and read again
 * after reopening. Writes must show in memory at once, reach the disk even when unawaited, and
 * complete on the main thread in the order they were made. A damaged file is moved aside with one
 * warning, while another program's database or an unwritable store is refused with
 * PreferenceOpenError and left unchanged. A writer process killed partway through must leave one
 * whole group.
 */
#include "platform/sqlite_preference_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "async/spawn.h"
#include "log_capture.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

using namespace quillfern;

namespace {

// Each test gets its own empty TempDir, so file() never points at a store from an earlier test.
class SqlitePreferenceStoreTest : public ::testing::Test {
  protected:
    std::filesystem::path file() const { return _profile.path() / "prefs.sqlite3"; }
    std::unique_ptr<SqlitePreferenceStore> open() const {
        return SqlitePreferenceStore::open(file());
    }

    // Lists the files the store leaves when it moves a damaged file aside, recognised by the
    // "prefs.sqlite3.corrupt-" prefix; the tests expect none after a normal open and exactly one
    // after a damaged one.
    std::vector<std::filesystem::path> setAside() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(_profile.path())) {
            if (entry.path().filename().string().starts_with("prefs.sqlite3.corrupt-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

  private:
    test::TempDir _profile;
};

// Reads the whole file as raw bytes, so embedded NULs and binary pages compare exactly.
std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so the file holds only `bytes` afterwards.
void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct StoredCase {
    std::string key;
    PreferenceValue value;
};

// Edge values shared by several tests: an empty string, text with multibyte characters, a NUL
// inside a value (the length 12 is passed so the literal is not cut at the NUL), a value over 3
// MiB, both int64 limits, a key and value that look like SQL, and the empty key.
const std::vector<StoredCase>& storedCases() {
    static const std::vector<StoredCase> cases = {
        {"theme", std::string("dark")},
        {"empty", std::string()},
        {"unicode", std::string("日本語 – Ελληνικά – emoji 🦊👩‍👩‍👧")},
        {"embedded_nul", std::string("before\0after", 12)},
        {"huge", std::string(3 * 1024 * 1024, 'x') + "end"},
        {"ad_block", true},
        {"off", false},
        {"zero", std::int64_t{0}},
        {"sync_cursor", std::int64_t{1712345678901}},
        {"smallest", std::numeric_limits<std::int64_t>::min()},
        {"largest", std::numeric_limits<std::int64_t>::max()},
        {"key'); DROP TABLE preferences; --", std::string("value'); DROP TABLE preferences; --")},
        {"", std::string("empty key")},
    };
    return cases;
}

// Reads `key` with the getter of `expected`'s type and checks the two other getters refuse.
void expectStored(const PreferenceStore& store, const StoredCase& stored) {
    SCOPED_TRACE("key " + stored.key);
    const auto& key = stored.key;
    // A value that is neither a string nor a bool is read as int64; the variant holds only these
    // three types.
    if (const auto* text = std::get_if<std::string>(&stored.value)) {
        EXPECT_EQ(store.getString(key), *text);
        EXPECT_THROW(store.getBool(key), PreferenceTypeError);
        EXPECT_THROW(store.getInt(key), PreferenceTypeError);
    } else if (const auto* flag = std::get_if<bool>(&stored.value)) {
        EXPECT_EQ(store.getBool(key), *flag);
        EXPECT_THROW(store.getString(key), PreferenceTypeError);
        EXPECT_THROW(store.getInt(key), PreferenceTypeError);
    } else {
        EXPECT_EQ(store.getInt(key), std::get<std::int64_t>(stored.value));
        EXPECT_THROW(store.getString(key), PreferenceTypeError);
        EXPECT_THROW(store.getBool(key), PreferenceTypeError);
    }
}

}  // namespace

TEST_F(SqlitePreferenceStoreTest, ReadsEachValueBackWithItsTypeBeforeAndAfterReopening) {
    std::vector<PreferenceWrite> group;
    for (const auto& stored : storedCases()) {
        group.push_back({stored.key, stored.value});
    }
    {
        auto store = open();
        test::runTask(store->setAll(group));
        for (const auto& stored : storedCases()) {
            expectStored(*store, stored);
        }
    }
    auto reopened = open();
    for (const auto& stored : storedCases()) {
        expectStored(*reopened, stored);
    }
    EXPECT_TRUE(setAside().empty());
}

// Opened on a worker, the store reads what the file holds, and its writes still report back on
// the thread that asked for it; a file that cannot be opened fails the task the same way.
TEST_F(SqlitePreferenceStoreTest, OpenedOffTheMainLoopItReadsTheFileAndWritesAsBefore) {
    std::vector<PreferenceWrite> group;
    for (const auto& stored : storedCases()) {
        group.push_back({stored.key, stored.value});
    }
    // The file is filled through an ordinary open first, so the store opened on a worker has
    // stored values to read.
    test::runTask(open()->setAll(group));

    auto store = test::runTask(SqlitePreferenceStore::openOffMainLoop(file()));
    for (const auto& stored : storedCases()) {
        expectStored(*store, stored);
    }
    const auto mainThread = std::this_thread::get_id();
    std::thread::id completedOn;
    // The coroutine records the thread it resumes on after the write, which is where the write
    // reported completion.
    test::runTask([](Task<void> write, std::thread::id& thread) -> Task<void> {
        co_await std::move(write);
        thread = std::this_thread::get_id();
    }(store->set("after", std::string("reopened")), completedOn));
    EXPECT_EQ(completedOn, mainThread);
    // The store is closed before the file is opened again to read what reached the disk.
    store.reset();
    EXPECT_EQ(open()->getString("after"), "reopened");

    // A regular file where the folder should be.
    writeBytes(file().parent_path() / "not-a-folder", "x");
    EXPECT_THROW(test::runTask(SqlitePreferenceStore::openOffMainLoop(
                     file().parent_path() / "not-a-folder" / "prefs.sqlite3")),
                 PreferenceOpenError);
}

TEST_F(SqlitePreferenceStoreTest, MissingKeysReadAsNoneWhateverTheType) {
    auto store = open();
    test::runTask(store->set("present", std::string("here")));
    // An absent key gives nullopt from every getter instead of a PreferenceTypeError.
    EXPECT_EQ(store->getString("absent"), std::nullopt);
    EXPECT_EQ(store->getBool("absent"), std::nullopt);
    EXPECT_EQ(store->getInt("absent"), std::nullopt);
}

TEST_F(SqlitePreferenceStoreTest, AKeyMayChangeItsType) {
    {
        auto store = open();
        test::runTask(store->set("locale", std::string("de")));
        // The second write replaces the text with an integer under the same key, and the integer
        // must survive reopening.
        test::runTask(store->set("locale", std::int64_t{7}));
        EXPECT_EQ(store->getInt("locale"), 7);
    }
    EXPECT_EQ(open()->getInt("locale"), 7);
}

TEST_F(SqlitePreferenceStoreTest, MemoryChangesAtOnceAndUnawaitedWritesStillReachTheDisk) {
    {
        auto store = open();
        // The tasks are dropped unawaited: starting the write must be enough.
        for (std::int64_t value = 1; value <= 500; ++value) {
            (void)store->set("counter", value);
            // The getter runs before the returned task is ever awaited, so the in-memory value
            // must already have changed.
            ASSERT_EQ(store->getInt("counter"), value);
        }
        (void)store->setAll({{"last_group_a", true}, {"last_group_b", std::string("b")}});
    }  // the destructor waits for the queue
    auto reopened = open();
    EXPECT_EQ(reopened->getInt("counter"), 500);
    EXPECT_EQ(reopened->getBool("last_group_a"), true);
    EXPECT_EQ(reopened->getString("last_group_b"), "b");
}

TEST_F(SqlitePreferenceStoreTest, WritesCompleteOnTheMainThreadInTheOrderTheyWereMade) {
    auto store = open();
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::int64_t> completed;
    bool offMainThread = false;
    constexpr std::int64_t kWrites = 200;
    for (std::int64_t value = 1; value <= kWrites; ++value) {
        // Odd values use setAll and even values use set, so both kinds of write share one queue
        // and their completion order is checked together.
        auto write = value % 2 == 0 ? store->set("order", value)
                                    : store->setAll({{"order", value}, {"other", value}});
        // spawn runs each wrapper without awaiting it; the wrapper appends its number once the
        // write has completed and flags any resumption off the main thread.
        spawn([](Task<void> inner, std::int64_t number, std::vector<std::int64_t>& done,
                 bool& wrongThread, std::thread::id expected) -> Task<void> {
            co_await std::move(inner);
            wrongThread = wrongThread || std::this_thread::get_id() != expected;
            done.push_back(number);
        }(std::move(write), value, completed, offMainThread, mainThread));
    }
    // The main loop runs until all 200 writes have reported; ASSERT stops the test before the loop
    // below indexes past what was completed.
    ASSERT_TRUE(test::iterateUntil([&] { return completed.size() == kWrites; }));
    EXPECT_FALSE(offMainThread);
    for (std::int64_t index = 0; index < kWrites; ++index) {
        ASSERT_EQ(completed[index], index + 1);
    }
    store.reset();
    // Write 200 is the last, and it is a plain set, so the file must hold 200.
    EXPECT_EQ(open()->getInt("order"), kWrites);
}

// One way of damaging a store file, named for the test's parameter label.
struct DamagedFileCase {
    const char* name;
    // Turns the file (which holds a few stored values) into a damaged one.
    void (*damage)(const std::filesystem::path& file);
};

class DamagedPreferenceFileTest : public SqlitePreferenceStoreTest,
                                  public ::testing::WithParamInterface<DamagedFileCase> {};

// 2000 values of 200 bytes make a file of many pages, so halving it or overwriting pages hits
// stored data rather than empty space.
TEST_P(DamagedPreferenceFileTest, IsMovedAsideWithOneWarningAndTheStoreStartsEmpty) {
    {
        auto store = open();
        std::vector<PreferenceWrite> group;
        for (int index = 0; index < 2000; ++index) {
            group.push_back({"key_" + std::to_string(index), std::string(200, 'v')});
        }
        test::runTask(store->setAll(std::move(group)));
    }
    GetParam().damage(file());
    // The damaged bytes are kept so the file set aside can be shown unchanged.
    const std::string damagedBytes = readBytes(file());

    // The capture starts before the open so that it records the warning the open gives.
    test::LogCapture log;
    auto store = open();

    // The store opens empty instead of failing or keeping any of the old values.
    EXPECT_EQ(store->getString("key_0"), std::nullopt);
    ASSERT_EQ(log.warnings().size(), 1u);
    EXPECT_NE(log.warnings()[0].find("damaged"), std::string::npos) << log.warnings()[0];
    const auto aside = setAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(readBytes(aside[0]) == damagedBytes) << "the file set aside was changed";
    // The warning names the path of the file set aside.
    EXPECT_NE(log.warnings()[0].find(aside[0].string()), std::string::npos);

    // A new file is created in place of the damaged one, and it is writable and survives
    // reopening.
    test::runTask(store->set("theme", std::string("light")));
    store.reset();
    EXPECT_EQ(open()->getString("theme"), "light");
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedPreferenceFileTest,
    ::testing::Values(
        DamagedFileCase{"GarbageBytes",
                        [](const std::filesystem::path& file) {
                            // 8192 bytes of a fixed pattern, the same on every run.
                            std::string garbage;
                            for (int index = 0; index < 8192; ++index) {
                                garbage.push_back(static_cast<char>((index * 7919) % 251));
                            }
                            writeBytes(file, garbage);
                        }},
        DamagedFileCase{"TruncatedHalfWay",
                        [](const std::filesystem::path& file) {
                            // Cuts the file to half its size.
                            std::filesystem::resize_file(file,
                                                         std::filesystem::file_size(file) / 2);
                        }},
        DamagedFileCase{
            "TruncatedInsideTheHeader",
            [](const std::filesystem::path& file) { std::filesystem::resize_file(file, 40); }},
        DamagedFileCase{"OverwrittenPages",
                        [](const std::filesystem::path& file) {
                            // Overwrites three 4096-byte blocks starting 4096 bytes in, keeping
                            // the file's length.
                            std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
                            out.seekp(4096);
                            out << std::string(3 * 4096, '\x5a');
                        }},
        DamagedFileCase{"TableOfAnotherLayout",
                        [](const std::filesystem::path& file) {
                            // A valid SQLite file whose only table is named "preferences" but has
                            // other columns; unlike the foreign databases below, it counts as
                            // damaged and is set aside.
                            std::filesystem::remove(file);
                            sqlite3* db = nullptr;
                            sqlite3_open(file.c_str(), &db);
                            sqlite3_exec(db, "CREATE TABLE preferences (name TEXT, data BLOB)",
                                         nullptr, nullptr, nullptr);
                            sqlite3_close(db);
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

// A helper process writes groups in a loop and is killed at random moments: every time, the
// file must open with exactly one whole group, at least as new as the last one acknowledged.
TEST_F(SqlitePreferenceStoreTest, AKilledWriterLeavesOneWholeGroup) {
    // Seeded from random_device, so each run stops the writer at different moments.
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 8; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        // The child's stdout goes into the pipe; the parent reads the generations the writer
        // reports as acknowledged.
        int output[2];
        ASSERT_EQ(pipe(output), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(output[1], STDOUT_FILENO);
            close(output[0]);
            close(output[1]);
            // The helper writes to this test's store file; _exit(127) runs only when execl fails.
            execl(PREFS_CRASH_WRITER, PREFS_CRASH_WRITER, file().c_str(), nullptr);
            _exit(127);
        }
        close(output[1]);
        FILE* acknowledged = fdopen(output[0], "r");
        // Waits for between 1 and 30 acknowledged groups before killing the writer.
        const long target = std::uniform_int_distribution<long>(1, 30)(random);
        long last = 0;
        // Reads numbers until `target` arrives or the pipe reaches EOF, which happens when the
        // writer exits early.
        while (last < target && std::fscanf(acknowledged, "%ld", &last) == 1) {
        }
        ASSERT_EQ(last, target) << "the writer stopped early";
        // Land somewhere inside a later write.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        fclose(acknowledged);
        // The writer must have died from the signal, not exited on its own.
        ASSERT_TRUE(WIFSIGNALED(status));

        // All eight generation keys and the payload must come from one group, and that group must
        // be no older than the last acknowledged one; for example, with target 12 the file may
        // hold 12 or 13 everywhere, never a mix.
        auto store = open();
        const auto generation = store->getInt("generation_0");
        ASSERT_TRUE(generation.has_value());
        EXPECT_GE(*generation, target);
        for (int index = 1; index < 8; ++index) {
            EXPECT_EQ(store->getInt("generation_" + std::to_string(index)), generation);
        }
        EXPECT_EQ(store->getString("payload"),
                  std::string(64 * 1024, 'a') + std::to_string(*generation));
        // A write cut short must not make the file look damaged.
        EXPECT_TRUE(setAside().empty());
    }
}

namespace {

// Every file of the profile folder with its bytes, to show that nothing was changed.
std::map<std::string, std::string> folderBytes(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = readBytes(entry.path());
    }
    return files;
}

// Runs SQL on a file outside the store; a failed statement fails the test.
void runSql(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

}  // namespace

// Another program's database handed over as the store is theirs: refused, and not one byte of
// it, nor a journal beside it, changes.
TEST_F(SqlitePreferenceStoreTest, AnotherProgramsDatabaseIsRefusedAndLeftAsItIs) {
    // The first layout has only a foreign table; the second adds a table of the browser's own
    // layout but also a table the browser does not know.
    const char* layouts[] = {
        "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT);"
        "INSERT INTO moz_places (url) VALUES ('https://example.org/')",
        // Even with a table of the browser's own layout beside theirs.
        "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, "
        "value NOT NULL); CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('mine')",
    };
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        // Each layout starts from a fresh file.
        std::filesystem::remove(file());
        runSql(file(), layout);
        // The snapshot covers every file in the folder, so a journal created beside the database
        // would also count as a change.
        const auto before = folderBytes(file().parent_path());
        EXPECT_THROW(open(), PreferenceOpenError);
        EXPECT_TRUE(folderBytes(file().parent_path()) == before) << "the file was changed";
        EXPECT_TRUE(setAside().empty());
    }
}

// SQLite opens a file it may not write without a word and fails only the writes: such a store
// must not open as if all were well. Run as a user the files do not belong to (root may write
// anything), in a child process.
TEST_F(SqlitePreferenceStoreTest, AStoreThatCannotBeWrittenIsRefused) {
    {
        // Creates the store with one value before its permissions are taken away.
        auto store = open();
        test::runTask(store->set("tabs", std::string("[]")));
    }
    // With the journal files of a store still open elsewhere, as after a crash.
    const std::filesystem::path folder = file().parent_path();
    // The holder keeps a connection in WAL mode open for the rest of the test, so the -wal journal
    // beside the file stays in place with an uncommitted-to-file change.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &holder), SQLITE_OK);
    // The columns key, type and value are those of the browser's own preferences table.
    ASSERT_EQ(sqlite3_exec(holder,
                           "PRAGMA journal_mode=WAL; INSERT INTO preferences VALUES "
                           "('theme', 'text', 'dark')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(std::filesystem::exists(folder / "prefs.sqlite3-wal"));
    // The first case keeps the folder writable and makes only the files read-only; the second
    // makes the folder read-only too.
    struct Case {
        const char* name;
        std::filesystem::perms folderMode;
    } cases[] = {
        {"the file and its journals read-only", std::filesystem::perms::all},
        {"the whole profile read-only",
         std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
             std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
             std::filesystem::perms::others_read | std::filesystem::perms::others_exec},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every file in the folder, the journals included, becomes read-only for everyone.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::others_read);
        }
        std::filesystem::permissions(folder, c.folderMode);
        const std::string before = readBytes(file());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // As root the child switches to another user and group, because root could write the
            // files anyway; it exits with 3 when the switch fails.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
                _exit(3);
            }
            // The exit code tells the parent the result: 0 when refused with PreferenceOpenError,
            // 2 for any other exception, 1 when the store opened.
            try {
                SqlitePreferenceStore::open(file());
            } catch (const PreferenceOpenError&) {
                _exit(0);
            } catch (...) {
                _exit(2);
            }
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: opened as if writable, 2: failed otherwise";
        // The folder is made writable again for the next case and for cleanup; the file itself
        // must still hold its earlier bytes.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        EXPECT_TRUE(readBytes(file()) == before) << "the store was changed";
    }
    sqlite3_close(holder);
}
