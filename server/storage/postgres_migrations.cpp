/*
 * Brings a PostgreSQL database to the newest schema inside one transaction. It takes an advisory
 * lock, makes sure the schema_migrations table exists, runs each listed migration whose version is
 * not recorded, and records it with the given time. It refuses a database that records a version
 * above the newest one listed. Any throw leaves the transaction uncommitted, so its destructor
 * rolls back every step together.
 */
#include "storage/postgres_migrations.h"

#include <array>
#include <string_view>

#include "storage/account_store.h"

namespace quillfern::server {
namespace {

struct Migration {
    int version;
    std::string_view sql;
};

// Kept in ascending version order: the final check treats back() as the newest, so new steps are
// appended with higher numbers.
constexpr std::array migrations{
    Migration{1, R"sql(
CREATE TABLE accounts (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    username TEXT NOT NULL UNIQUE,
    email TEXT NOT NULL DEFAULT '',
    password_hash TEXT NOT NULL,
    totp_secret TEXT,
    totp_last_step BIGINT NOT NULL DEFAULT 0,
    sync_position BIGINT NOT NULL DEFAULT 0,
    created_at BIGINT NOT NULL
);
CREATE TABLE sessions (
    serial BIGINT GENERATED ALWAYS AS IDENTITY,
    token_hash TEXT PRIMARY KEY,
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    device_id TEXT NOT NULL UNIQUE,
    platform TEXT NOT NULL,
    client_context TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    last_seen_at BIGINT NOT NULL
);
CREATE INDEX sessions_by_account ON sessions(account_id);
CREATE TABLE challenges (
    challenge_hash TEXT PRIMARY KEY,
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    platform TEXT NOT NULL,
    client_context TEXT NOT NULL,
    failures INTEGER NOT NULL DEFAULT 0,
    expires_at BIGINT NOT NULL
);
CREATE TABLE tickets (
    ticket_hash TEXT PRIMARY KEY,
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    target_path TEXT NOT NULL,
    expires_at BIGINT NOT NULL
);
CREATE TABLE web_sessions (
    cookie_hash TEXT PRIMARY KEY,
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    csrf_token TEXT NOT NULL,
    expires_at BIGINT NOT NULL
);
CREATE TABLE sign_in_failures (
    scope TEXT NOT NULL,
    at BIGINT NOT NULL
);
CREATE INDEX sign_in_failures_by_scope ON sign_in_failures(scope, at);
CREATE TABLE sync_items (
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    item_key TEXT NOT NULL,
    position BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    record TEXT NOT NULL,
    PRIMARY KEY (account_id, kind, item_key)
);
CREATE INDEX sync_items_by_position ON sync_items(account_id, position);
)sql"},
};

// Any fixed key works, as long as every server process uses the same one.
constexpr std::int64_t migrationLock = 0x51464153;  // "QFAS"

}  // namespace

void migratePostgres(PostgresConnection& connection, std::int64_t now) {
    PostgresTransaction transaction(connection);
    // pg_advisory_xact_lock blocks until no other transaction holds this key and releases it at
    // commit or rollback, so concurrent starters migrate one at a time and each later one sees the
    // versions already recorded.
    connection.run("SELECT pg_advisory_xact_lock($1)", {migrationLock});
    connection.execute(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
        "applied_at BIGINT NOT NULL)");
    for (const Migration& migration : migrations) {
        if (connection
                .run("SELECT 1 FROM schema_migrations WHERE version = $1",
                     {std::int64_t{migration.version}})
                .rows() == 0) {
            // A migration holds several statements, so it goes through execute rather than run.
            connection.execute(migration.sql);
            connection.run("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
                           {std::int64_t{migration.version}, now});
        }
    }
    // COALESCE gives 0 for an empty table, so integer never reads a NULL.
    const std::int64_t newest =
        connection.run("SELECT COALESCE(MAX(version), 0) FROM schema_migrations").integer(0, 0);
    // e.g. a database recording version 2 against this list, whose last step is 1, throws, and
    // nothing is committed.
    if (newest > migrations.back().version) {
        throw StoreError("the database was made by a newer version of the server (schema " +
                         std::to_string(newest) + ")");
    }
    // Reached only when every step has succeeded; committing also releases the advisory lock.
    transaction.commit();
}

}  // namespace quillfern::server
