/*
 * Implements AccountStore over SQLite. Each object owns one SqliteDatabase connection to the file
 * and shares one SqliteCommitGroup with the other stores of the process. StoreLocation::open
 * builds each store with the same write lock and commit group, and StorePool lends a store to one
 * lease at a time. The file must have been migrated by StoreLocation::prepare before any store is
 * built.
 */
#pragma once

#include <filesystem>
#include <memory>

#include "storage/account_store.h"
#include "storage/sqlite_commit_group.h"
#include "storage/sqlite_database.h"

namespace quillfern::server {

// The store in one SQLite file (WAL), one connection per object.
class SqliteAccountStore : public AccountStore {
  public:
    // Opens the file; the schema must already be migrated (StoreLocation::prepare).
    // `commits` is shared by the connections of one process to the file, as `writeLock` is.
    SqliteAccountStore(const std::filesystem::path& file, SqliteDatabase::WriteLock writeLock,
                       std::shared_ptr<SqliteCommitGroup> commits);

    std::optional<Account> findAccount(const std::string& username) override;
    std::optional<Account> findAccountById(std::int64_t id) override;
    std::int64_t createAccount(const Account& account) override;
    void deleteAccount(std::int64_t id) override;
    void setPasswordHash(std::int64_t id, const std::string& hash) override;
    void setTotpSecret(std::int64_t id, const std::optional<std::string>& secret) override;
    bool claimTotpStep(std::int64_t id, std::int64_t step) override;

    // In the schema, token_hash is the key of sessions and device_id is unique across all
    // accounts. A session row is removed with its account (ON DELETE CASCADE).
    void createSession(const std::string& tokenHash, const Device& device) override;
    std::optional<Device> useSession(const std::string& tokenHash, std::int64_t now,
                                     std::int64_t idleSince) override;
    void deleteSession(const std::string& tokenHash) override;
    bool deleteDevice(std::int64_t accountId, const std::string& deviceId) override;
    void deleteSessionsOf(std::int64_t accountId) override;
    std::vector<Device> devices(std::int64_t accountId) override;

    void createChallenge(const std::string& challengeHash, const Challenge& challenge,
                         std::int64_t expiresAt) override;
    std::optional<Challenge> findChallenge(const std::string& challengeHash,
                                           std::int64_t now) override;
    void countChallengeFailure(const std::string& challengeHash) override;
    void deleteChallenge(const std::string& challengeHash) override;

    void createTicket(const std::string& ticketHash, std::int64_t accountId,
                      const std::string& targetPath, std::int64_t expiresAt) override;
    std::optional<std::pair<std::int64_t, std::string>> takeTicket(const std::string& ticketHash,
                                                                   std::int64_t now) override;

    void createWebSession(const std::string& cookieHash, const WebSession& session,
                          std::int64_t expiresAt) override;
    std::optional<WebSession> findWebSession(const std::string& cookieHash,
                                             std::int64_t now) override;
    void deleteWebSession(const std::string& cookieHash) override;
    void deleteWebSessionsOf(std::int64_t accountId, const std::string& keptCookieHash) override;

    // sign_in_failures keeps one row per failure with its time, indexed by (scope, at).
    void recordFailure(const std::string& scope, std::int64_t at) override;
    int failuresSince(const std::string& scope, std::int64_t since) override;
    void clearFailures(const std::string& scope) override;
    void purgeExpired(std::int64_t now, std::int64_t failuresBefore) override;

    // sync_items has one row per (account_id, kind, item_key) and a position indexed per account.
    // accounts carries a sync_position column.
    int push(std::int64_t accountId, const std::vector<SyncItem>& items) override;
    SyncPage pull(std::int64_t accountId, std::int64_t cursor, int maxRecords,
                  std::size_t maxBytes) override;

  private:
    std::optional<Account> accountWhere(std::string_view condition, const SqlValue& value);

    // Opened in WAL mode with synchronous=FULL and foreign keys on, and guarded by the write lock
    // passed to the constructor.
    SqliteDatabase _db;
    // Every store from one StoreLocation holds the same group. A write run through it may execute
    // on another store's connection, namely that of the thread that commits the group.
    std::shared_ptr<SqliteCommitGroup> _commits;
};

}  // namespace quillfern::server
