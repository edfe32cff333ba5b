#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/preference_store.h"
#include "platform/sqlite_connection.h"
#include "platform/sqlite_statement.h"

namespace quillfern {

// The file is not a sound preference database: not SQLite at all, damaged, or of another
// layout.
class DamagedPreferenceFile : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The file is sound but not one to use: another program's database, or one that cannot be
// written. It is left exactly as it is.
class UnusablePreferenceFile : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using PreferenceMap = std::map<std::string, PreferenceValue, std::less<>>;

// The one table of typed preferences in an SQLite file: each row holds a key, the name of its
// value's type and the value. Writes are journalled and synced before they count, so a crash
// leaves either the previous or the next group on disk. Use from one thread at a time.
class PreferenceTable {
  public:
    // Opens or creates the file and checks it. Throws DamagedPreferenceFile for a file that
    // must be set aside, UnusablePreferenceFile for one to leave alone, SqliteError when it
    // cannot be opened at all.
    static PreferenceTable open(const std::filesystem::path& file);

    // Every entry; rows whose value does not fit their type are skipped.
    PreferenceMap readAll();
    // Writes the whole group in one transaction. Throws SqliteError.
    void write(const std::vector<PreferenceWrite>& group);
    // Removes the keys in one transaction. Throws SqliteError.
    void remove(const std::vector<std::string>& keys);

  private:
    explicit PreferenceTable(SqliteConnection connection);

    SqliteConnection _connection;
    SqliteStatement _upsert;
    SqliteStatement _delete;
};

}  // namespace quillfern
