/*
 * Wraps libpq: a connection opened from an address, statements run with text parameters, results
 * freed through PostgresResult, and BEGIN/COMMIT scopes that roll back on destruction. Every
 * statement passes through checked, which lets only command-ok and tuples-ok results through and
 * turns anything else into AccountExists for a unique violation or StoreError otherwise. A
 * PostgresTransaction only borrows its connection, so the connection must outlive it.
 */
#include "storage/postgres_connection.h"

#include <regex>

#include "storage/account_store.h"

namespace quillfern::server {
namespace {

// SQLSTATE of a unique-key violation, compared as text with the PG_DIAG_SQLSTATE field.
constexpr const char* uniqueViolation = "23505";

// A failed statement becomes a StoreError; a duplicate key, AccountExists (the only unique key
// a caller can hit is the user name).
PGresult* checked(PGconn* connection, PGresult* result) {
    // PQresultStatus of a null result reports a fatal error, so a PQexec or PQexecParams that
    // returned null also takes the error path.
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        return result;
    }
    const char* field = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string state = field != nullptr ? field : "";
    // With no result object, the reason is kept on the connection and is read from PQerrorMessage
    // instead.
    const std::string message =
        result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(connection);
    // Freed before throwing, because no PostgresResult owns it yet; PQclear accepts null.
    PQclear(result);
    if (state == uniqueViolation) {
        throw AccountExists();
    }
    throw StoreError("PostgreSQL: " + message);
}

}  // namespace

int PostgresResult::changed() const {
    const char* count = PQcmdTuples(_result.get());
    // PQcmdTuples gives an empty string for commands with no row count; that reads as 0 instead of
    // making stoi throw.
    return count != nullptr && *count != '\0' ? std::stoi(count) : 0;
}

std::int64_t PostgresResult::integer(int row, int column) const {
    // PQgetvalue returns an empty string for NULL, on which stoll throws std::invalid_argument, so
    // nullable columns need isNull first.
    return std::stoll(PQgetvalue(_result.get(), row, column));
}

std::string PostgresResult::text(int row, int column) const {
    // The length comes from PQgetlength, so the text keeps every byte the server returned.
    return std::string(PQgetvalue(_result.get(), row, column),
                       PQgetlength(_result.get(), row, column));
}

PostgresConnection::PostgresConnection(const std::string& url)
    : _connection(PQconnectdb(url.c_str())) {
    // A failed PGconn is still allocated, and a throwing constructor never runs the destructor, so
    // it is finished here first.
    if (PQstatus(_connection) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(_connection);
        PQfinish(_connection);
        // The address appears in the message only with its password masked.
        throw StoreError("PostgreSQL " + redactedDatabaseUrl(url) + ": " + message);
    }
    // Hides notices below warning level, such as the one CREATE TABLE IF NOT EXISTS sends when the
    // table already exists.
    execute("SET client_min_messages = warning");
}

PostgresConnection::~PostgresConnection() {
    PQfinish(_connection);
}

PostgresResult PostgresConnection::run(std::string_view sql, const std::vector<SqlValue>& values) {
    // Every parameter's text is built first and the vector is never resized afterwards, so the
    // c_str pointers taken in the second loop stay valid until PQexecParams returns.
    std::vector<std::string> texts;
    texts.reserve(values.size());
    std::vector<const char*> parameters;
    for (const SqlValue& value : values) {
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            texts.push_back(std::to_string(*number));
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            texts.push_back(*text);
        } else {
            // A null value gets an empty placeholder so texts stays index-aligned with values; its
            // pointer becomes nullptr below, which libpq sends as SQL NULL.
            texts.emplace_back();
        }
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        parameters.push_back(std::holds_alternative<std::nullptr_t>(values[i]) ? nullptr
                                                                               : texts[i].c_str());
    }
    // Parameters are sent as text with no type OIDs, so the server infers each type from the
    // statement; result format 0 asks for text, which integer and text parse.
    return PostgresResult(checked(
        _connection,
        PQexecParams(_connection, std::string(sql).c_str(), static_cast<int>(parameters.size()),
                     nullptr, parameters.data(), nullptr, nullptr, 0)));
}

void PostgresConnection::execute(std::string_view sql) {
    // PQexec accepts several semicolon-separated statements but no parameters; the result exists
    // only to be checked and freed.
    PostgresResult result(checked(_connection, PQexec(_connection, std::string(sql).c_str())));
}

PostgresTransaction::PostgresTransaction(PostgresConnection& connection, std::string_view begin)
    : _connection(connection) {
    // Runs the opening statement, BEGIN by default; if it throws, no transaction object exists, so
    // no ROLLBACK is attempted.
    _connection.execute(begin);
}

PostgresTransaction::~PostgresTransaction() {
    // A StoreError from a failing ROLLBACK is swallowed rather than thrown out of a destructor.
    if (_open) {
        try {
            _connection.execute("ROLLBACK");
        } catch (const StoreError&) {
            // The connection is gone; the server rolled the transaction back itself.
        }
    }
}

void PostgresTransaction::commit() {
    _connection.execute("COMMIT");
    // Cleared only after COMMIT succeeds; if COMMIT throws, the destructor still tries ROLLBACK.
    _open = false;
}

std::string redactedDatabaseUrl(const std::string& url) {
    static const std::regex password("(://[^:/@]*):[^@]*@");
    return std::regex_replace(url, password, "$1:***@");
}

}  // namespace quillfern::server
