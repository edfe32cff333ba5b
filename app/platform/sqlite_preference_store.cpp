/*
 * Keeps every preference in a map of shared values, with the SQLite table behind them on a
 * SerialWorker. Opening reads the whole table; a damaged file is moved aside with its journals and
 * replaced by an empty one, and any other failure to open becomes PreferenceOpenError. Reads
 * answer from the map. `set`, `setAll` and `remove` change the map at once and post the table
 * change to the worker, which runs the changes in call order. The worker reports back through
 * `_dispatcher`, completing the Completion that the returned Task waits on.
 */
#include "platform/sqlite_preference_store.h"

#include <glib.h>

#include <exception>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "async/completion.h"
#include "platform/background_call.h"
#include "platform/sqlite_error.h"

namespace quillfern {
namespace {

constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

// The suffix is appended to the whole name, not put in place of the extension: "prefs.sqlite3"
// with "-wal" gives "prefs.sqlite3-wal", the name SQLite uses for its journal.
std::filesystem::path withSuffix(const std::filesystem::path& file, std::string_view suffix) {
    auto name = file;
    name += suffix;
    return name;
}

// Keeps the damaged file (and the journal that belongs to it) for whoever wants to look into
// it, and clears the way for a fresh one.
void moveAside(const std::filesystem::path& file, const std::string& reason) {
    const auto aside =
        withSuffix(file, ".corrupt-" + std::to_string(g_get_real_time() / G_TIME_SPAN_MILLISECOND));
    std::error_code error;
    std::filesystem::rename(file, aside, error);
    if (error) {
        throw PreferenceOpenError("cannot move damaged " + file.string() +
                                  " aside: " + error.message());
    }
    for (const char* suffix : kJournalSuffixes) {
        // With an error code, rename does not throw, so a journal that does not exist is passed
        // over and the move still counts.
        std::filesystem::rename(withSuffix(file, suffix), withSuffix(aside, suffix), error);
    }
    g_warning("Preference file %s is damaged (%s); moved it to %s and started afresh", file.c_str(),
              reason.c_str(), aside.c_str());
}

// This is a coroutine of its own, so the callers that return it need not be coroutines and do
// their work when called.
Task<void> waitFor(Completion<std::monostate> written) {
    co_await written;
}

}  // namespace

std::unique_ptr<SqlitePreferenceStore> SqlitePreferenceStore::open(
    const std::filesystem::path& file) {
    // Reads on the calling thread; `openOffMainLoop` does the same read on a background thread.
    ReadFile opened = read(file);
    return std::unique_ptr<SqlitePreferenceStore>(
        new SqlitePreferenceStore(std::move(opened.table), std::move(opened.values)));
}

Task<std::unique_ptr<SqlitePreferenceStore>> SqlitePreferenceStore::openOffMainLoop(
    std::filesystem::path file) {
    // A named job rather than a temporary inside co_await (see backgroundCall).
    std::function<std::shared_ptr<ReadFile>()> reading = [file = std::move(file)] {
        return std::make_shared<ReadFile>(read(file));
    };
    std::shared_ptr<ReadFile> opened = co_await backgroundCall(std::move(reading));
    // Made here, on the main context, which its writes report back to.
    co_return std::unique_ptr<SqlitePreferenceStore>(
        new SqlitePreferenceStore(std::move(opened->table), std::move(opened->values)));
}

SqlitePreferenceStore::ReadFile SqlitePreferenceStore::read(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        throw PreferenceOpenError("cannot create " + file.parent_path().string() + ": " +
                                  error.message());
    }
    try {
        try {
            // A first damaged file is moved aside and replaced by a fresh, empty one. If the fresh
            // one fails too, the outer handlers turn that into PreferenceOpenError rather than
            // trying again. An UnusablePreferenceFile is not moved: it goes straight to the outer
            // handler.
            auto table = PreferenceTable::open(file);
            auto values = table.readAll();
            return ReadFile{std::move(table), std::move(values)};
        } catch (const DamagedPreferenceFile& damage) {
            moveAside(file, damage.what());
        }
        return ReadFile{PreferenceTable::open(file), {}};
    } catch (const DamagedPreferenceFile& damage) {
        throw PreferenceOpenError("cannot start a fresh " + file.string() + ": " + damage.what());
    } catch (const UnusablePreferenceFile& refusal) {
        throw PreferenceOpenError("refused " + file.string() + ": " + refusal.what());
    } catch (const SqliteError& failure) {
        throw PreferenceOpenError(failure.what());
    }
}

SqlitePreferenceStore::SqlitePreferenceStore(PreferenceTable table, PreferenceMap values)
    : _table(std::move(table)) {
    for (auto& [key, value] : values) {
        // Each value gets its own shared owner, so a reader can keep it after a later write
        // replaces the map entry.
        _values.emplace(key, std::make_shared<const PreferenceValue>(std::move(value)));
    }
}

template <typename T>
const T* SqlitePreferenceStore::find(std::string_view key) const {
    const auto found = _values.find(key);
    if (found == _values.end()) {
        return nullptr;
    }
    if (const auto* value = std::get_if<T>(found->second.get())) {
        return value;
    }
    // A missing key gives null, but a key of another type throws, so `getBool` on a text key is
    // never read as absent.
    throw PreferenceTypeError("preference " + std::string(key) + " holds another type");
}

template <typename T>
std::optional<T> SqlitePreferenceStore::get(std::string_view key) const {
    const T* value = find<T>(key);
    return value ? std::optional<T>(*value) : std::nullopt;
}

std::shared_ptr<const std::string> SqlitePreferenceStore::getSharedString(
    std::string_view key) const {
    const std::string* text = find<std::string>(key);
    // Shares ownership of the stored value; a later write replaces the pointer, not the text.
    return text ? std::shared_ptr<const std::string>(_values.find(key)->second, text) : nullptr;
}

std::shared_ptr<const PreferenceValue> SqlitePreferenceStore::getSharedValue(
    std::string_view key) const {
    const auto found = _values.find(key);
    return found != _values.end() ? found->second : nullptr;
}

std::optional<std::string> SqlitePreferenceStore::getString(std::string_view key) const {
    return get<std::string>(key);
}

std::optional<bool> SqlitePreferenceStore::getBool(std::string_view key) const {
    return get<bool>(key);
}

std::optional<std::int64_t> SqlitePreferenceStore::getInt(std::string_view key) const {
    return get<std::int64_t>(key);
}

Task<void> SqlitePreferenceStore::set(std::string key, PreferenceValue value) {
    std::vector<PreferenceWrite> group;
    group.push_back({std::move(key), std::move(value)});
    return setAll(std::move(group));
}

// Not a coroutine: memory changes and the write is queued now, not when the Task is awaited.
Task<void> SqlitePreferenceStore::setAll(std::vector<PreferenceWrite> writes) {
    // Memory and the write share the values, so none is copied on the main loop.
    auto shared = std::make_shared<const std::vector<PreferenceWrite>>(std::move(writes));
    // Each entry points into the one shared vector, which stays alive while any of its values is
    // held. A key given twice in one group ends with its last value, both here and on disk, where
    // the upserts run in the same order.
    for (const PreferenceWrite& write : *shared) {
        _values.insert_or_assign(write.key,
                                 std::shared_ptr<const PreferenceValue>(shared, &write.value));
    }
    // Because the job captures the vector, the vector also stays alive until the worker has
    // written it.
    return onWorker([writes = std::move(shared)](PreferenceTable& table) { table.write(*writes); });
}

Task<void> SqlitePreferenceStore::remove(std::vector<std::string> keys) {
    for (const std::string& key : keys) {
        // The key is erased now, so reads miss it before the delete reaches the disk. A key that
        // is not stored changes nothing in memory or in the table.
        _values.erase(key);
    }
    return onWorker([keys = std::move(keys)](PreferenceTable& table) { table.remove(keys); });
}

std::vector<std::string> SqlitePreferenceStore::keysStartingWith(std::string_view prefix) const {
    std::vector<std::string> keys;
    // The map is sorted, so keys with the prefix follow one another from lower_bound. For example,
    // prefix "ui." over "ui.a", "ui.b" and "url" yields the first two and stops at "url". An empty
    // prefix yields every key.
    for (auto found = _values.lower_bound(prefix);
         found != _values.end() && found->first.starts_with(prefix); ++found) {
        keys.push_back(found->first);
    }
    return keys;
}

// Not a coroutine, for the reason given at `setAll`.
Task<void> SqlitePreferenceStore::onWorker(std::function<void(PreferenceTable&)> change) {
    Completion<std::monostate> written;
    _worker.post([this, change = std::move(change), written] {
        std::exception_ptr failure;
        try {
            // This runs on the worker thread and touches only `_table`; only the calling methods
            // change the map.
            change(_table);
        } catch (const SqliteError& error) {
            failure = std::make_exception_ptr(
                PreferenceWriteError(error.what(), (error.code() & 0xff) == SQLITE_FULL));
        } catch (const std::exception& error) {
            failure = std::make_exception_ptr(PreferenceWriteError(error.what()));
        }
        // The outcome goes back through `_dispatcher`, so the Completion finishes on the main
        // context rather than on the worker thread.
        _dispatcher.post([written, failure] {
            if (failure) {
                written.fail(failure);
            } else {
                written.complete({});
            }
        });
    });
    return waitFor(std::move(written));
}

}  // namespace quillfern
