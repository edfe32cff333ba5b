#include "storage/store_location.h"

#include <sys/stat.h>

#include "storage/sqlite_account_store.h"
#include "storage/sqlite_migrations.h"

namespace quillfern::server {

StoreLocation::StoreLocation(std::filesystem::path dataDir, std::string databaseUrl)
    : _dataDir(std::move(dataDir)), _databaseUrl(std::move(databaseUrl)) {}

void StoreLocation::prepare(std::int64_t now) const {
    if (!_databaseUrl.empty()) {
        throw StoreError("PostgreSQL is not supported by this build; use --data DIR");
    }
    if (_dataDir.empty()) {
        throw StoreError("no store given: use --data DIR");
    }
    std::error_code error;
    std::filesystem::create_directories(_dataDir, error);
    if (error) {
        throw StoreError("cannot create " + _dataDir.string() + ": " + error.message());
    }
    // The file holds password hashes and the users' bookmarks: for the service's user only.
    ::chmod(_dataDir.c_str(), 0700);
    SqliteDatabase database(_dataDir / sqliteFileName);
    migrateSqlite(database, now);
}

std::unique_ptr<AccountStore> StoreLocation::open() const {
    return std::make_unique<SqliteAccountStore>(_dataDir / sqliteFileName);
}

std::string StoreLocation::describe() const {
    return "SQLite " + (_dataDir / sqliteFileName).string();
}

}  // namespace quillfern::server
