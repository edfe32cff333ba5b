/*
 * Thin wrapper over one prepared SQLite statement: it binds parameters, steps through rows and
 * reads columns, and turns each result other than OK, ROW or DONE into a SqliteError carrying the
 * connection's message.
 */
#include "platform/sqlite_statement.h"

#include "platform/sqlite_error.h"

namespace quillfern {

void SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the call.
    check(sqlite3_bind_text64(_statement.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
}

void SqliteStatement::bind(int index, std::int64_t number) {
    check(sqlite3_bind_int64(_statement.get(), index, number));
}

bool SqliteStatement::step() {
    const int result = sqlite3_step(_statement.get());
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    // The statement is left in an error state; reset it so it can run again afterwards.
    const SqliteError error(sqlite3_extended_errcode(_db), sqlite3_errmsg(_db));
    sqlite3_reset(_statement.get());
    throw error;
}

// Any rows are stepped through and dropped; a failing step throws before the reset here, so the
// bindings stay.
void SqliteStatement::run() {
    while (step()) {
    }
    reset();
}

void SqliteStatement::reset() {
    sqlite3_reset(_statement.get());
    sqlite3_clear_bindings(_statement.get());
}

std::string SqliteStatement::columnText(int column) const {
    // A NULL column yields an empty string; the text is fetched before its byte count is asked
    // for.
    const auto* text = sqlite3_column_text(_statement.get(), column);
    const int length = sqlite3_column_bytes(_statement.get(), column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text), length)
                           : std::string();
}

std::int64_t SqliteStatement::columnInt(int column) const {
    return sqlite3_column_int64(_statement.get(), column);
}

void SqliteStatement::check(int result) const {
    if (result != SQLITE_OK) {
        throw SqliteError(result, sqlite3_errmsg(_db));
    }
}

}  // namespace quillfern
