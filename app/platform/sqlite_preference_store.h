#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/main_context_dispatcher.h"
#include "platform/preference_store.h"
#include "platform/preference_table.h"
#include "platform/serial_worker.h"

namespace quillfern {

// The preference file could not be opened or created at all (a missing permission, say).
class PreferenceOpenError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The preference store kept in an SQLite file (`<profile>/prefs.sqlite3`).
//
// Reads answer from memory. Writes change memory at once, then go to disk on a thread of the
// store's own, one group after another in the order they were made; the Task of each write
// completes on the main context that opened the store, in that same order. Starting a write is
// enough: the change reaches the disk even when its Task is never awaited.
class SqlitePreferenceStore final : public PreferenceStore {
  public:
    // Opens or creates `file` (and its folder) and reads every entry; blocks while it does.
    // A damaged file is moved aside to `<file>.corrupt-<ms since 1970>` together with its
    // journal files, a warning is logged and the store starts empty. Throws
    // PreferenceOpenError, changing nothing, when the file cannot be opened, created or
    // written, or is another program's database.
    static std::unique_ptr<SqlitePreferenceStore> open(const std::filesystem::path& file);
    // The same, with the file opened and read on GLib's thread pool: the main loop goes on
    // meanwhile, and the store is made on the calling thread's main context once it is read.
    static Task<std::unique_ptr<SqlitePreferenceStore>> openOffMainLoop(std::filesystem::path file);

    // Waits until every write already started is on disk.
    ~SqlitePreferenceStore() override = default;

    std::optional<std::string> getString(std::string_view key) const override;
    std::optional<bool> getBool(std::string_view key) const override;
    std::optional<std::int64_t> getInt(std::string_view key) const override;
    std::shared_ptr<const std::string> getSharedString(std::string_view key) const override;
    std::shared_ptr<const PreferenceValue> getSharedValue(std::string_view key) const override;
    std::vector<std::string> keysStartingWith(std::string_view prefix) const override;

    Task<void> set(std::string key, PreferenceValue value) override;
    Task<void> setAll(std::vector<PreferenceWrite> writes) override;
    Task<void> remove(std::vector<std::string> keys) override;

  private:
    struct ReadFile {
        PreferenceTable table;
        PreferenceMap values;
    };
    // The blocking part of `open`, which touches nothing of the main thread.
    static ReadFile read(const std::filesystem::path& file);

    SqlitePreferenceStore(PreferenceTable table, PreferenceMap values);

    template <typename T>
    const T* find(std::string_view key) const;
    template <typename T>
    std::optional<T> get(std::string_view key) const;
    // Runs `change` on the worker; the Task completes on the main context once it ran.
    Task<void> onWorker(std::function<void(PreferenceTable&)> change);

    // Each value is shared with the write that stored it, so that a long text is neither
    // copied when it is written nor when it is read for decoding. Main thread only.
    std::map<std::string, std::shared_ptr<const PreferenceValue>, std::less<>> _values;
    PreferenceTable _table;  // worker thread only, once opened
    MainContextDispatcher _dispatcher;
    SerialWorker _worker;  // last: joined first, while the table is still there
};

}  // namespace quillfern
