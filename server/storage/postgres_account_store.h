/*
 * Declares the AccountStore implementation that keeps accounts, sessions, challenges, tickets, web
 * sessions, sign-in failures and the sync log in PostgreSQL, through one PostgresConnection owned
 * by each store object. PostgresConnection deletes its copy operations, so a store can be neither
 * copied nor assigned, and each object keeps its own connection for its whole life. The tables
 * must already exist, made by migratePostgres.
 */
#pragma once

#include <string>

#include "storage/account_store.h"
#include "storage/postgres_connection.h"

namespace quillfern::server {

// The store in a PostgreSQL database, one connection per object.
class PostgresAccountStore : public AccountStore {
  public:
    // Connects; the schema must already be migrated (StoreLocation::prepare).
    explicit PostgresAccountStore(const std::string& url);

    std::optional<Account> findAccount(const std::string& username) override;
    std::optional<Account> findAccountById(std::int64_t id) override;
    // The schema makes username UNIQUE, and PostgresConnection::run reports a unique-key violation
    // as AccountExists rather than a plain StoreError.
    std::int64_t createAccount(const Account& account) override;
    void deleteAccount(std::int64_t id) override;
    void setPasswordHash(std::int64_t id, const std::string& hash) override;
    void setTotpSecret(std::int64_t id, const std::optional<std::string>& secret) override;
    bool claimTotpStep(std::int64_t id, std::int64_t step) override;

    // In the schema, each session row is one device: device_id is UNIQUE, token_hash is the
    // primary key, and rows cascade away with their account.
    void createSession(const std::string& tokenHash, const Device& device) override;
    std::optional<Device> useSession(const std::string& tokenHash, std::int64_t now,
                                     std::int64_t idleSince) override;
    void deleteSession(const std::string& tokenHash) override;
    bool deleteDevice(std::int64_t accountId, const std::string& deviceId) override;
    void deleteSessionsOf(std::int64_t accountId) override;
    std::vector<Device> devices(std::int64_t accountId) override;

    // Challenges, tickets and web sessions are each keyed by a hash column and carry an expires_at
    // in the schema.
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

    // Sign-in failures are keyless (scope, at) rows indexed by scope and time, so each recorded
    // failure is its own row.
    void recordFailure(const std::string& scope, std::int64_t at) override;
    int failuresSince(const std::string& scope, std::int64_t since) override;
    void clearFailures(const std::string& scope) override;
    void purgeExpired(std::int64_t now, std::int64_t failuresBefore) override;

    // In the schema, sync_items holds one row per (account, kind, item_key), and the account's
    // last log position is accounts.sync_position.
    int push(std::int64_t accountId, const std::vector<SyncItem>& items) override;
    SyncPage pull(std::int64_t accountId, std::int64_t cursor, int maxRecords,
                  std::size_t maxBytes) override;

  private:
    std::optional<Account> accountWhere(std::string_view condition, const SqlValue& value);

    // Owned connection; PQfinish closes it when the store is destroyed.
    PostgresConnection _db;
};

}  // namespace quillfern::server
