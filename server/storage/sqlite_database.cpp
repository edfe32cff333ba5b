#include "storage/sqlite_database.h"

#include "storage/account_store.h"

namespace quillfern::server {

SqliteStatement::SqliteStatement(SqliteDatabase& database, std::string_view sql)
    : _database(database) {
    // Passes the length, so the SQL needs no terminating NUL.
    const int code = sqlite3_prepare_v2(database.handle(), sql.data(), static_cast<int>(sql.size()),
                                        &_statement, nullptr);
    if (code != SQLITE_OK) {
        database.fail(code, "prepare");
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(_statement);
}

SqliteStatement& SqliteStatement::bind(const std::vector<SqlValue>& values) {
    // SQLite numbers parameters from 1, and values bind in vector order.
    int index = 1;
    for (const auto& value : values) {
        int code = SQLITE_OK;
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            code = sqlite3_bind_int64(_statement, index, *number);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            // SQLITE_TRANSIENT makes SQLite copy the text, so the vector may be destroyed before
            // the statement steps.
            code = sqlite3_bind_text(_statement, index, text->data(),
                                     static_cast<int>(text->size()), SQLITE_TRANSIENT);
        } else {
            // The nullptr_t alternative binds SQL NULL.
            code = sqlite3_bind_null(_statement, index);
        }
        if (code != SQLITE_OK) {
            _database.fail(code, "bind");
        }
        ++index;
    }
    return *this;
}

bool SqliteStatement::step() {
    const int code = sqlite3_step(_statement);
    if (code == SQLITE_ROW) {
        return true;
    }
    // Anything other than SQLITE_ROW or SQLITE_DONE throws, so a false return always means the
    // statement finished.
    if (code != SQLITE_DONE) {
        _database.fail(code, "step");
    }
    return false;
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(_statement, column);
}

std::string SqliteStatement::text(int column) const {
    const auto* data = sqlite3_column_text(_statement, column);
    const int size = sqlite3_column_bytes(_statement, column);
    // A NULL column reads as an empty string. Use isNull to tell the two apart.
    return data != nullptr ? std::string(reinterpret_cast<const char*>(data), size) : "";
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(_statement, column) == SQLITE_NULL;
}

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file, WriteLock writeLock)
    : _writeLock(std::move(writeLock)) {
    const int code =
        sqlite3_open_v2(file.c_str(), &_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // A failed open can still leave a handle that carries the error message. It is closed
        // before throwing.
        const std::string message = _db != nullptr ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close(_db);
        throw StoreError("cannot open " + file.string() + ": " + message);
    }
    // Waits up to 10 seconds on locks held by other connections to the file, such as another
    // process, before a call fails as busy.
    sqlite3_busy_timeout(_db, 10'000);
    execute("PRAGMA journal_mode=WAL");
    // FULL: an acknowledged push survives a power cut, not only a crash of the process.
    execute("PRAGMA synchronous=FULL");
    execute("PRAGMA foreign_keys=ON");
}

SqliteDatabase::~SqliteDatabase() {
    sqlite3_close(_db);
}

void SqliteDatabase::execute(std::string_view sql) {
    char* error = nullptr;
    const int code = sqlite3_exec(_db, std::string(sql).c_str(), nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
        std::string message = error != nullptr ? error : sqlite3_errstr(code);
        sqlite3_free(error);
        throw StoreError("SQLite: " + message);
    }
}

int SqliteDatabase::run(std::string_view sql, const std::vector<SqlValue>& values) {
    // The lock is recursive, so run() works inside a SqliteTransaction that already holds it on
    // the same thread.
    const auto lock = writing();
    SqliteStatement statement(*this, sql);
    statement.bind(values);
    // Steps until SQLITE_DONE. Any rows a statement returns are discarded.
    while (statement.step()) {
    }
    // Counts the rows changed by the statement just finished.
    return sqlite3_changes(_db);
}

void SqliteDatabase::fail(int code, std::string_view during) const {
    throw StoreError("SQLite " + std::string(during) + ": " + sqlite3_errmsg(_db) + " (" +
                     sqlite3_errstr(code) + ")");
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& database)
    : _database(database), _writing(database.writing()) {
    _database.execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    // Also true when COMMIT threw, so a failed commit is rolled back here.
    if (_open) {
        try {
            _database.execute("ROLLBACK");
        } catch (const StoreError&) {
            // The transaction is gone already (the connection failed); nothing to undo.
        }
    }
}

void SqliteTransaction::commit() {
    _database.execute("COMMIT");
    _open = false;
}

}  // namespace quillfern::server
