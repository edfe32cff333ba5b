/*
 * Holds the ordered schema steps for the SQLite store and applies the ones not yet recorded. Each
 * step runs in its own transaction together with its record in schema_migrations. Finally the
 * store's newest recorded version is checked against the newest step known here.
 */
#include "storage/sqlite_migrations.h"

#include <array>
#include <string_view>

#include "storage/account_store.h"

namespace quillfern::server {
namespace {

struct Migration {
    int version;
    std::string_view sql;
};

// Steps must stay in ascending version order: migrateSqlite compares against back() as the newest.
// A step that is already recorded is never run again, so editing it does not reach existing
// stores.
constexpr std::array migrations{
    Migration{1, R"sql(
CREATE TABLE accounts (
    id INTEGER PRIMARY KEY,
    username TEXT NOT NULL UNIQUE,
    email TEXT NOT NULL DEFAULT '',
    password_hash TEXT NOT NULL,
    totp_secret TEXT,
    totp_last_step INTEGER NOT NULL DEFAULT 0,
    sync_position INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE TABLE sessions (
    token_hash TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    device_id TEXT NOT NULL UNIQUE,
    platform TEXT NOT NULL,
    client_context TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    last_seen_at INTEGER NOT NULL
);
CREATE INDEX sessions_by_account ON sessions(account_id);
CREATE TABLE challenges (
    challenge_hash TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    platform TEXT NOT NULL,
    client_context TEXT NOT NULL,
    failures INTEGER NOT NULL DEFAULT 0,
    expires_at INTEGER NOT NULL
);
CREATE TABLE tickets (
    ticket_hash TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    target_path TEXT NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE TABLE web_sessions (
    cookie_hash TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    csrf_token TEXT NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE TABLE sign_in_failures (
    scope TEXT NOT NULL,
    at INTEGER NOT NULL
);
CREATE INDEX sign_in_failures_by_scope ON sign_in_failures(scope, at);
CREATE TABLE sync_items (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    item_key TEXT NOT NULL,
    position INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    record TEXT NOT NULL,
    PRIMARY KEY (account_id, kind, item_key)
);
CREATE INDEX sync_items_by_position ON sync_items(account_id, position);
)sql"},
};

}  // namespace

void migrateSqlite(SqliteDatabase& database, std::int64_t now) {
    // Runs outside any transaction. IF NOT EXISTS makes it a no-op on every start after the first.
    database.execute(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
        "applied_at INTEGER NOT NULL)");
    for (const Migration& migration : migrations) {
        // Check, apply and record share one transaction, so a step is either fully applied and
        // recorded, or not at all.
        SqliteTransaction transaction(database);
        SqliteStatement applied(database, "SELECT 1 FROM schema_migrations WHERE version = ?");
        applied.bind({std::int64_t{migration.version}});
        if (!applied.step()) {
            // sqlite3_exec runs every statement in the text, so one step can create several tables
            // and indexes.
            database.execute(migration.sql);
            database.run("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)",
                         {std::int64_t{migration.version}, now});
        }
        transaction.commit();
    }
    // COALESCE gives 0 when no version is recorded.
    SqliteStatement newest(database, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    newest.step();
    // For example, a store recording version 2 while this array ends at 1 is refused. The loop
    // above found version 1 recorded, so nothing was applied first.
    if (newest.integer(0) > migrations.back().version) {
        throw StoreError("the store was made by a newer version of the server (schema " +
                         std::to_string(newest.integer(0)) + ")");
    }
}

}  // namespace quillfern::server
