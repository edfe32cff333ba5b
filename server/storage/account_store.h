#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillfern::server {

struct Account {
    std::int64_t id = 0;
    std::string username;
    std::string email;
    std::string passwordHash;
    std::optional<std::string> totpSecret;  // none: no second factor
    std::int64_t createdAt = 0;
};

// One signed-in device: a session token's row, without the token.
struct Device {
    std::string deviceId;
    std::int64_t accountId = 0;
    std::string platform;
    std::string clientContext;
    std::int64_t createdAt = 0;
    std::int64_t lastSeenAt = 0;
};

struct Challenge {
    std::int64_t accountId = 0;
    std::string platform;
    std::string clientContext;
    int failures = 0;
};

struct WebSession {
    std::int64_t accountId = 0;
    std::string csrfToken;
};

// One item of an account's sync log: the latest record of a bookmark or a preference and the
// log position at which it last changed.
struct SyncItem {
    std::string kind;     // "bookmark" or "preference"
    std::string itemKey;  // the bookmark id or the preference name
    std::int64_t updatedAt = 0;
    std::string record;  // the change record's JSON text, as it is sent on pull
};

struct SyncPage {
    std::vector<std::string> records;  // JSON texts, in log order
    std::int64_t cursor = 0;
    bool hasMore = false;
};

// Thrown when a name is taken.
class AccountExists : public std::runtime_error {
  public:
    AccountExists() : std::runtime_error("the user name is taken") {}
};

// Thrown on any failure of the database itself (connection, disk, constraint).
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// All that the service keeps, behind one interface: SQLite or PostgreSQL. One object is one
// connection, used by one thread at a time. Nothing the service needs lives in process memory,
// so several processes can serve one database. Secrets arrive here already hashed.
class AccountStore {
  public:
    static constexpr std::int64_t lastSeenPrecision = 60'000;

    virtual ~AccountStore() = default;

    // Accounts.
    virtual std::optional<Account> findAccount(const std::string& username) = 0;
    virtual std::optional<Account> findAccountById(std::int64_t id) = 0;
    virtual std::int64_t createAccount(const Account& account) = 0;  // throws AccountExists
    virtual void deleteAccount(std::int64_t id) = 0;
    virtual void setPasswordHash(std::int64_t id, const std::string& hash) = 0;
    virtual void setTotpSecret(std::int64_t id, const std::optional<std::string>& secret) = 0;
    // Records that a code of `step` was used; false when that step or a later one already was,
    // so a code signs in once only.
    virtual bool claimTotpStep(std::int64_t id, std::int64_t step) = 0;

    // Sessions (devices).
    virtual void createSession(const std::string& tokenHash, const Device& device) = 0;
    // The session of a token hash, its last-seen time moved to `now` (when older than
    // lastSeenPrecision); none when unknown or unused since `idleSince`.
    virtual std::optional<Device> useSession(const std::string& tokenHash, std::int64_t now,
                                             std::int64_t idleSince) = 0;
    virtual void deleteSession(const std::string& tokenHash) = 0;
    virtual bool deleteDevice(std::int64_t accountId, const std::string& deviceId) = 0;
    virtual void deleteSessionsOf(std::int64_t accountId) = 0;
    virtual std::vector<Device> devices(std::int64_t accountId) = 0;

    // Second-factor challenges.
    virtual void createChallenge(const std::string& challengeHash, const Challenge& challenge,
                                 std::int64_t expiresAt) = 0;
    virtual std::optional<Challenge> findChallenge(const std::string& challengeHash,
                                                   std::int64_t now) = 0;
    virtual void countChallengeFailure(const std::string& challengeHash) = 0;
    virtual void deleteChallenge(const std::string& challengeHash) = 0;

    // Single-sign-on tickets: taking one deletes it, so it works once.
    virtual void createTicket(const std::string& ticketHash, std::int64_t accountId,
                              const std::string& targetPath, std::int64_t expiresAt) = 0;
    virtual std::optional<std::pair<std::int64_t, std::string>> takeTicket(
        const std::string& ticketHash, std::int64_t now) = 0;

    // Sessions of the account web pages (a cookie).
    virtual void createWebSession(const std::string& cookieHash, const WebSession& session,
                                  std::int64_t expiresAt) = 0;
    virtual std::optional<WebSession> findWebSession(const std::string& cookieHash,
                                                     std::int64_t now) = 0;
    virtual void deleteWebSession(const std::string& cookieHash) = 0;
    // Ends every web session of the account but the one of `keptCookieHash`.
    virtual void deleteWebSessionsOf(std::int64_t accountId, const std::string& keptCookieHash) = 0;

    // Events counted for throttling, by scope: failed sign-ins ("account:NAME",
    // "address:IP") and sign-ups ("sign-up:IP").
    virtual void recordFailure(const std::string& scope, std::int64_t at) = 0;
    virtual int failuresSince(const std::string& scope, std::int64_t since) = 0;
    virtual void clearFailures(const std::string& scope) = 0;
    // Forgets what no rule looks at any more: old failures, expired challenges and tickets.
    virtual void purgeExpired(std::int64_t now, std::int64_t failuresBefore) = 0;

    // The sync log. `push` applies the items in order in one transaction: an item replaces the
    // stored one of its key unless that is newer or the same; each replacement takes the next
    // log position. Returns how many items were taken.
    virtual int push(std::int64_t accountId, const std::vector<SyncItem>& items) = 0;
    // The items after `cursor`, in log order: at most `maxRecords`, and more than one only
    // while their texts stay within `maxBytes` together.
    virtual SyncPage pull(std::int64_t accountId, std::int64_t cursor, int maxRecords,
                          std::size_t maxBytes) = 0;
};

}  // namespace quillfern::server
