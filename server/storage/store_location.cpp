/*
 * Chooses between SQLite and PostgreSQL from whether a database URL was given. It prepares the
 * chosen store once (folder, permissions, migrations) and then opens stores that share this
 * location's SQLite write lock and commit group.
 */
#include "storage/store_location.h"

#include <sys/stat.h>

#include "storage/postgres_account_store.h"
#include "storage/postgres_migrations.h"
#include "storage/sqlite_account_store.h"
#include "storage/sqlite_migrations.h"

namespace quillfern::server {

StoreLocation::StoreLocation(std::filesystem::path dataDir, std::string databaseUrl)
    : _dataDir(std::move(dataDir)), _databaseUrl(std::move(databaseUrl)) {}

bool StoreLocation::postgres() const {
    // An empty URL selects SQLite.
    return !_databaseUrl.empty();
}

void StoreLocation::prepare(std::int64_t now) const {
    if (postgres()) {
        // The scheme is checked before any connection is tried, so a mistyped address fails with
        // this message.
        if (!_databaseUrl.starts_with("postgresql://") &&
            !_databaseUrl.starts_with("postgres://")) {
            throw StoreError("--database wants a postgresql:// address");
        }
        PostgresConnection connection(_databaseUrl);
        migratePostgres(connection, now);
        return;
    }
    if (_dataDir.empty()) {
        throw StoreError("no store given: use --data DIR");
    }
    std::error_code error;
    // An existing folder is not an error. Only a failure to create it throws.
    std::filesystem::create_directories(_dataDir, error);
    if (error) {
        throw StoreError("cannot create " + _dataDir.string() + ": " + error.message());
    }
    // The file holds password hashes and the users' bookmarks: for the service's user only.
    ::chmod(_dataDir.c_str(), 0700);
    // Uses the same write lock as the stores opened later, so migration writes are serialised with
    // theirs.
    SqliteDatabase database(_dataDir / sqliteFileName, _sqliteWrites);
    migrateSqlite(database, now);
}

std::unique_ptr<AccountStore> StoreLocation::open() const {
    if (postgres()) {
        // PostgreSQL stores receive neither the lock nor the commit group.
        return std::make_unique<PostgresAccountStore>(_databaseUrl);
    }
    return std::make_unique<SqliteAccountStore>(_dataDir / sqliteFileName, _sqliteWrites,
                                                _sqliteCommits);
}

std::string StoreLocation::describe() const {
    if (postgres()) {
        return "PostgreSQL " + redactedDatabaseUrl(_databaseUrl);
    }
    return "SQLite " + (_dataDir / sqliteFileName).string();
}

}  // namespace quillfern::server
