#include "platform/preference_table.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "platform/sqlite_error.h"
#include "platform/sqlite_transaction.h"

namespace quillfern {
namespace {

constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS preferences ("
    "key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value NOT NULL)";
constexpr std::array<std::string_view, 3> kColumns = {"key", "type", "value"};

constexpr std::string_view kTextType = "text";
constexpr std::string_view kBoolType = "bool";
constexpr std::string_view kIntType = "int";

struct TypeName {
    std::string_view operator()(const std::string&) const { return kTextType; }
    std::string_view operator()(bool) const { return kBoolType; }
    std::string_view operator()(std::int64_t) const { return kIntType; }
};

void checkIntegrity(SqliteConnection& connection) {
    auto check = connection.prepare("PRAGMA quick_check");
    if (!check.step() || check.columnText(0) != "ok") {
        throw DamagedPreferenceFile("integrity check failed");
    }
}

// A file without the table is fine (it is new); one with a table of other columns is not ours.
void checkLayout(SqliteConnection& connection) {
    auto columns = connection.prepare("SELECT name FROM pragma_table_info('preferences')");
    std::vector<std::string> names;
    while (columns.step()) {
        names.push_back(columns.columnText(0));
    }
    if (!names.empty() && !std::ranges::equal(names, kColumns)) {
        throw DamagedPreferenceFile("unexpected table layout");
    }
}

// Tables of another program mean the file is theirs, whatever else it holds.
void checkOwnFile(SqliteConnection& connection) {
    auto tables = connection.prepare(
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND name <> 'preferences' "
        "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    if (tables.step()) {
        throw UnusablePreferenceFile("it is another program's database (it holds a table \"" +
                                     tables.columnText(0) + "\")");
    }
}

// SQLite opens a file it may not write read-only without a word, and a journal it may not
// write fails only the first write: both are asked for here, before anything is read.
void checkWritable(SqliteConnection& connection) {
    if (sqlite3_db_readonly(connection.handle(), "main") == 1) {
        throw UnusablePreferenceFile("it cannot be written to");
    }
    try {
        SqliteTransaction probe(connection);
    } catch (const SqliteError& error) {
        const int primary = error.code() & 0xff;
        if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM) {
            throw UnusablePreferenceFile(std::string("it cannot be written to: ") + error.what());
        }
        throw;
    }
}

// Called inside a catch block: SQLite's own word that the file is broken becomes ours.
[[noreturn]] void rethrowDamageAsSuch(const SqliteError& error) {
    if (error.isDamagedFile()) {
        throw DamagedPreferenceFile(error.what());
    }
    throw;
}

std::optional<PreferenceValue> decode(const SqliteStatement& row) {
    const std::string type = row.columnText(1);
    const int storage = row.columnType(2);
    if (type == kTextType && storage == SQLITE_TEXT) {
        return row.columnText(2);
    }
    if (type == kIntType && storage == SQLITE_INTEGER) {
        return row.columnInt(2);
    }
    if (type == kBoolType && storage == SQLITE_INTEGER) {
        const auto flag = row.columnInt(2);
        if (flag == 0 || flag == 1) {
            return flag == 1;
        }
    }
    return std::nullopt;
}

}  // namespace

PreferenceTable PreferenceTable::open(const std::filesystem::path& file) {
    try {
        auto connection = SqliteConnection::open(file);
        // Checked before anything is written, so a file set aside is kept exactly as found.
        checkIntegrity(connection);
        checkOwnFile(connection);
        checkLayout(connection);
        checkWritable(connection);
        // WAL with a sync on every commit: a commit is durable once it returns, and a crash
        // mid-write leaves the previous group intact.
        connection.execute("PRAGMA journal_mode=WAL");
        connection.execute("PRAGMA synchronous=FULL");
        connection.execute(kCreateTable);
        return PreferenceTable(std::move(connection));
    } catch (const SqliteError& error) {
        rethrowDamageAsSuch(error);
    }
}

PreferenceTable::PreferenceTable(SqliteConnection connection)
    : _connection(std::move(connection)),
      _upsert(_connection.prepare(
          "INSERT INTO preferences (key, type, value) VALUES (?1, ?2, ?3) "
          "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value")),
      _delete(_connection.prepare("DELETE FROM preferences WHERE key = ?1")) {}

PreferenceMap PreferenceTable::readAll() {
    PreferenceMap values;
    auto rows = _connection.prepare("SELECT key, type, value FROM preferences");
    try {
        while (rows.step()) {
            if (auto value = decode(rows)) {
                values.insert_or_assign(rows.columnText(0), std::move(*value));
            } else {
                g_debug("Skipped preference %s: its value does not fit its type",
                        rows.columnText(0).c_str());
            }
        }
    } catch (const SqliteError& error) {
        rethrowDamageAsSuch(error);
    }
    return values;
}

void PreferenceTable::write(const std::vector<PreferenceWrite>& group) {
    SqliteTransaction transaction(_connection);
    for (const auto& [key, value] : group) {
        _upsert.bind(1, key);
        _upsert.bind(2, std::visit(TypeName{}, value));
        if (const auto* text = std::get_if<std::string>(&value)) {
            _upsert.bind(3, *text);
        } else if (const auto* flag = std::get_if<bool>(&value)) {
            _upsert.bind(3, std::int64_t{*flag});
        } else {
            _upsert.bind(3, std::get<std::int64_t>(value));
        }
        _upsert.run();
    }
    transaction.commit();
}

void PreferenceTable::remove(const std::vector<std::string>& keys) {
    SqliteTransaction transaction(_connection);
    for (const std::string& key : keys) {
        _delete.bind(1, key);
        _delete.run();
    }
    transaction.commit();
}

}  // namespace quillfern
