/*
 * Wraps raw SQLite calls so that each handle belongs to a SqliteConnection or SqliteStatement as
 * soon as SQLite returns it, and each failing result becomes a SqliteError.
 */
#include "platform/sqlite_connection.h"

#include <string>

#include "platform/sqlite_error.h"
#include "platform/sqlite_statement.h"

namespace quillfern {

SqliteConnection SqliteConnection::open(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    const int result =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    SqliteConnection connection(db);  // owns the handle even when opening failed
    if (result != SQLITE_OK) {
        throw SqliteError(result,
                          "cannot open " + file.string() + ": " +
                              (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result)));
    }
    // Extended codes tell causes apart; callers mask the low 8 bits (`code() & 0xff`) to get the
    // primary code.
    sqlite3_extended_result_codes(db, 1);
    return connection;
}

void SqliteConnection::execute(std::string_view sql) {
    const std::string text(sql);
    char* message = nullptr;
    const int result = sqlite3_exec(_db.get(), text.c_str(), nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        // SQLite allocated the message, so it is copied before sqlite3_free releases it.
        std::string error = message != nullptr ? message : sqlite3_errstr(result);
        sqlite3_free(message);
        throw SqliteError(result, error);
    }
}

SqliteStatement SqliteConnection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // Passing the length lets a string_view that is not NUL-terminated be compiled. Only its first
    // statement is compiled, since no tail is asked for.
    const int result = sqlite3_prepare_v2(_db.get(), sql.data(), static_cast<int>(sql.size()),
                                          &statement, nullptr);
    SqliteStatement prepared(_db.get(), statement);
    if (result != SQLITE_OK) {
        throw SqliteError(result, sqlite3_errmsg(_db.get()));
    }
    return prepared;
}

}  // namespace quillfern
