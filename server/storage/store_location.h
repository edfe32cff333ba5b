#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "storage/account_store.h"
#include "storage/sqlite_commit_group.h"

namespace quillfern::server {

// Where the store lives: the SQLite file in the data folder, or a PostgreSQL database.
class StoreLocation {
  public:
    // `databaseUrl` empty: SQLite in `dataDir`; otherwise PostgreSQL (the folder is unused).
    StoreLocation(std::filesystem::path dataDir, std::string databaseUrl);

    bool postgres() const;
    // Creates the folder or connects, and applies the schema migrations. Run once at start.
    void prepare(std::int64_t now) const;
    // A new connection for one thread.
    std::unique_ptr<AccountStore> open() const;
    // For logs: never the password of a database address.
    std::string describe() const;

    static constexpr const char* sqliteFileName = "accounts.sqlite3";

  private:
    std::filesystem::path _dataDir;
    std::string _databaseUrl;
    // Shared by every connection opened here (and by copies of this location).
    std::shared_ptr<std::recursive_mutex> _sqliteWrites = std::make_shared<std::recursive_mutex>();
    std::shared_ptr<SqliteCommitGroup> _sqliteCommits = std::make_shared<SqliteCommitGroup>();
};

}  // namespace quillfern::server
