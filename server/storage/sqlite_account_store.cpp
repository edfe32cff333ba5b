/*
 * Implements AccountStore on SQLite through SqliteDatabase and SqliteStatement, binding every
 * value to a '?' parameter. Most operations are one statement. createAccount and purgeExpired
 * group several in a SqliteTransaction, pull keeps one read transaction open for its whole page,
 * and takeTicket holds the write lock for its DELETE … RETURNING. Pushes run through the shared
 * SqliteCommitGroup, and PushPlan decides which of their items are written and at which positions.
 */
#include "storage/sqlite_account_store.h"

#include <map>

#include "storage/push_plan.h"

namespace quillfern::server {

// The commit group is shared by pointer, so stores given the same group can share commits for
// their pushes.
SqliteAccountStore::SqliteAccountStore(const std::filesystem::path& file,
                                       SqliteDatabase::WriteLock writeLock,
                                       std::shared_ptr<SqliteCommitGroup> commits)
    : _db(file, std::move(writeLock)), _commits(std::move(commits)) {}

// Called only from findAccount and findAccountById with fixed condition text; the condition is
// pasted into the SQL, and the value is bound to its single '?'.
std::optional<Account> SqliteAccountStore::accountWhere(std::string_view condition,
                                                        const SqlValue& value) {
    SqliteStatement row(_db,
                        "SELECT id, username, email, password_hash, totp_secret, created_at "
                        "FROM accounts WHERE " +
                            std::string(condition));
    row.bind({value});
    if (!row.step()) {
        return std::nullopt;
    }
    // totp_secret starts empty and is filled only when column 4 is not NULL, so a missing secret
    // stays nullopt.
    Account account{row.integer(0), row.text(1),  row.text(2),
                    row.text(3),    std::nullopt, row.integer(5)};
    if (!row.isNull(4)) {
        account.totpSecret = row.text(4);
    }
    return account;
}

std::optional<Account> SqliteAccountStore::findAccount(const std::string& username) {
    return accountWhere("username = ?", username);
}

std::optional<Account> SqliteAccountStore::findAccountById(std::int64_t id) {
    return accountWhere("id = ?", id);
}

std::int64_t SqliteAccountStore::createAccount(const Account& account) {
    // The username check and the INSERT share one transaction; throwing AccountExists leaves it
    // uncommitted.
    SqliteTransaction transaction(_db);
    SqliteStatement taken(_db, "SELECT 1 FROM accounts WHERE username = ?");
    taken.bind({account.username});
    if (taken.step()) {
        throw AccountExists();
    }
    _db.run(
        "INSERT INTO accounts (username, email, password_hash, totp_secret, created_at) "
        "VALUES (?, ?, ?, ?, ?)",
        {account.username, account.email, account.passwordHash,
         account.totpSecret ? SqlValue(*account.totpSecret) : SqlValue(nullptr),
         account.createdAt});
    // Read before commit on this same connection, so it is this INSERT's id.
    const std::int64_t id = _db.lastInsertId();
    transaction.commit();
    return id;
}

void SqliteAccountStore::deleteAccount(std::int64_t id) {
    _db.run("DELETE FROM accounts WHERE id = ?", {id});
}

void SqliteAccountStore::setPasswordHash(std::int64_t id, const std::string& hash) {
    _db.run("UPDATE accounts SET password_hash = ? WHERE id = ?", {hash, id});
}

void SqliteAccountStore::setTotpSecret(std::int64_t id, const std::optional<std::string>& secret) {
    // Setting or clearing the secret resets totp_last_step to 0, so steps under the new secret can
    // be claimed from the start.
    _db.run("UPDATE accounts SET totp_secret = ?, totp_last_step = 0 WHERE id = ?",
            {secret ? SqlValue(*secret) : SqlValue(nullptr), id});
}

bool SqliteAccountStore::claimTotpStep(std::int64_t id, std::int64_t step) {
    // Succeeds only when the step is above the last one claimed, so each step is used once: with
    // totp_last_step 100, claiming 100 changes no row and returns false, while 101 returns true
    // and is stored. An unknown id also returns false.
    return _db.run("UPDATE accounts SET totp_last_step = ? WHERE id = ? AND totp_last_step < ?",
                   {step, id, step}) == 1;
}

void SqliteAccountStore::createSession(const std::string& tokenHash, const Device& device) {
    _db.run(
        "INSERT INTO sessions (token_hash, account_id, device_id, platform, client_context, "
        "created_at, last_seen_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {tokenHash, device.accountId, device.deviceId, device.platform, device.clientContext,
         device.createdAt, device.lastSeenAt});
}

std::optional<Device> SqliteAccountStore::useSession(const std::string& tokenHash, std::int64_t now,
                                                     std::int64_t idleSince) {
    std::optional<Device> device;
    {
        // Finished before the write: a statement still open would hold a read snapshot, and
        // writing from a stale snapshot fails at once instead of waiting.
        SqliteStatement row(
            _db,
            "SELECT device_id, account_id, platform, client_context, created_at, "
            "last_seen_at FROM sessions WHERE token_hash = ? AND last_seen_at >= ?");
        row.bind({tokenHash, idleSince});
        // A token that is unknown, or idle since before idleSince, gives nothing, just as a
        // missing session does.
        if (!row.step()) {
            return std::nullopt;
        }
        device = Device{row.text(0), row.integer(1), row.text(2),
                        row.text(3), row.integer(4), row.integer(5)};
    }
    // Last seen to the minute: most requests then read only, and a sync burst writes once.
    if (now - device->lastSeenAt >= lastSeenPrecision) {
        // e.g. if lastSeenPrecision is 60 and the session was last seen at 1000, a request at 1059
        // writes nothing and returns 1000; one at 1060 stores and returns 1060.
        _db.run("UPDATE sessions SET last_seen_at = ? WHERE token_hash = ?", {now, tokenHash});
        device->lastSeenAt = now;
    }
    return device;
}

void SqliteAccountStore::deleteSession(const std::string& tokenHash) {
    _db.run("DELETE FROM sessions WHERE token_hash = ?", {tokenHash});
}

bool SqliteAccountStore::deleteDevice(std::int64_t accountId, const std::string& deviceId) {
    // True only when exactly one session matched both account and device, so naming another
    // account's device removes nothing and returns false.
    return _db.run("DELETE FROM sessions WHERE account_id = ? AND device_id = ?",
                   {accountId, deviceId}) == 1;
}

void SqliteAccountStore::deleteSessionsOf(std::int64_t accountId) {
    _db.run("DELETE FROM sessions WHERE account_id = ?", {accountId});
}

std::vector<Device> SqliteAccountStore::devices(std::int64_t accountId) {
    // Oldest first; rowid orders sessions with equal created_at by insertion.
    SqliteStatement rows(_db,
                         "SELECT device_id, account_id, platform, client_context, created_at, "
                         "last_seen_at FROM sessions WHERE account_id = ? ORDER BY created_at, "
                         "rowid");
    rows.bind({accountId});
    std::vector<Device> list;
    while (rows.step()) {
        list.push_back({rows.text(0), rows.integer(1), rows.text(2), rows.text(3), rows.integer(4),
                        rows.integer(5)});
    }
    return list;
}

void SqliteAccountStore::createChallenge(const std::string& challengeHash,
                                         const Challenge& challenge, std::int64_t expiresAt) {
    _db.run(
        "INSERT INTO challenges (challenge_hash, account_id, platform, client_context, "
        "expires_at) VALUES (?, ?, ?, ?, ?)",
        {challengeHash, challenge.accountId, challenge.platform, challenge.clientContext,
         expiresAt});
}

std::optional<Challenge> SqliteAccountStore::findChallenge(const std::string& challengeHash,
                                                           std::int64_t now) {
    SqliteStatement row(_db,
                        "SELECT account_id, platform, client_context, failures FROM challenges "
                        "WHERE challenge_hash = ? AND expires_at > ?");
    row.bind({challengeHash, now});
    if (!row.step()) {
        return std::nullopt;
    }
    return Challenge{row.integer(0), row.text(1), row.text(2), static_cast<int>(row.integer(3))};
}

void SqliteAccountStore::countChallengeFailure(const std::string& challengeHash) {
    // Incremented inside the statement, so two failures recorded at once both count.
    _db.run("UPDATE challenges SET failures = failures + 1 WHERE challenge_hash = ?",
            {challengeHash});
}

void SqliteAccountStore::deleteChallenge(const std::string& challengeHash) {
    _db.run("DELETE FROM challenges WHERE challenge_hash = ?", {challengeHash});
}

void SqliteAccountStore::createTicket(const std::string& ticketHash, std::int64_t accountId,
                                      const std::string& targetPath, std::int64_t expiresAt) {
    _db.run(
        "INSERT INTO tickets (ticket_hash, account_id, target_path, expires_at) VALUES (?, ?, ?, "
        "?)",
        {ticketHash, accountId, targetPath, expiresAt});
}

std::optional<std::pair<std::int64_t, std::string>> SqliteAccountStore::takeTicket(
    const std::string& ticketHash, std::int64_t now) {
    // Deleting and reading in one statement: of two exchanges of one ticket, one gets it.
    const auto lock = _db.writing();
    // The row is deleted whether or not it has expired, so a stale ticket is used up as well.
    SqliteStatement row(_db,
                        "DELETE FROM tickets WHERE ticket_hash = ? RETURNING account_id, "
                        "target_path, expires_at");
    row.bind({ticketHash});
    if (!row.step()) {
        return std::nullopt;
    }
    const std::int64_t accountId = row.integer(0);
    std::string target = row.text(1);
    // Expiry is checked after the delete rather than in the WHERE, which is why an expired ticket
    // still disappears.
    const bool fresh = row.integer(2) > now;
    // Drains the statement so it runs to completion before it is finalized and the lock is
    // released.
    while (row.step()) {
    }
    if (!fresh) {
        return std::nullopt;
    }
    return std::pair{accountId, std::move(target)};
}

void SqliteAccountStore::createWebSession(const std::string& cookieHash, const WebSession& session,
                                          std::int64_t expiresAt) {
    _db.run(
        "INSERT INTO web_sessions (cookie_hash, account_id, csrf_token, expires_at) VALUES (?, "
        "?, ?, ?)",
        {cookieHash, session.accountId, session.csrfToken, expiresAt});
}

std::optional<WebSession> SqliteAccountStore::findWebSession(const std::string& cookieHash,
                                                             std::int64_t now) {
    SqliteStatement row(_db,
                        "SELECT account_id, csrf_token FROM web_sessions WHERE cookie_hash = ? "
                        "AND expires_at > ?");
    row.bind({cookieHash, now});
    if (!row.step()) {
        return std::nullopt;
    }
    return WebSession{row.integer(0), row.text(1)};
}

void SqliteAccountStore::deleteWebSession(const std::string& cookieHash) {
    _db.run("DELETE FROM web_sessions WHERE cookie_hash = ?", {cookieHash});
}

void SqliteAccountStore::deleteWebSessionsOf(std::int64_t accountId,
                                             const std::string& keptCookieHash) {
    // Removes every other web session of the account and keeps only the one with keptCookieHash; a
    // hash that matches nothing keeps none.
    _db.run("DELETE FROM web_sessions WHERE account_id = ? AND cookie_hash <> ?",
            {accountId, keptCookieHash});
}

void SqliteAccountStore::recordFailure(const std::string& scope, std::int64_t at) {
    _db.run("INSERT INTO sign_in_failures (scope, at) VALUES (?, ?)", {scope, at});
}

int SqliteAccountStore::failuresSince(const std::string& scope, std::int64_t since) {
    SqliteStatement row(_db, "SELECT COUNT(*) FROM sign_in_failures WHERE scope = ? AND at >= ?");
    row.bind({scope, since});
    // COUNT(*) always yields one row, so the step's result needs no check.
    row.step();
    return static_cast<int>(row.integer(0));
}

void SqliteAccountStore::clearFailures(const std::string& scope) {
    _db.run("DELETE FROM sign_in_failures WHERE scope = ?", {scope});
}

// Failures use their own cutoff (strictly older than failuresBefore), while challenges, tickets
// and web sessions go once expires_at <= now; the transaction makes it one commit.
void SqliteAccountStore::purgeExpired(std::int64_t now, std::int64_t failuresBefore) {
    SqliteTransaction transaction(_db);
    _db.run("DELETE FROM sign_in_failures WHERE at < ?", {failuresBefore});
    _db.run("DELETE FROM challenges WHERE expires_at <= ?", {now});
    _db.run("DELETE FROM tickets WHERE expires_at <= ?", {now});
    _db.run("DELETE FROM web_sessions WHERE expires_at <= ?", {now});
    transaction.commit();
}

int SqliteAccountStore::push(std::int64_t accountId, const std::vector<SyncItem>& items) {
    // Pushes are the writes that come in numbers: they share commits (and disk flushes).
    return _commits->run(_db, [accountId, &items](SqliteDatabase& db) {
        SqliteStatement position(db, "SELECT sync_position FROM accounts WHERE id = ?");
        position.bind({accountId});
        // A missing account throws before anything is written.
        if (!position.step()) {
            throw StoreError("no such account");
        }
        std::map<PushPlan::Key, std::int64_t> stored;
        // Only the stored updated_at of keys in this push is loaded; the plan needs no others.
        for (const SyncItem& item : items) {
            SqliteStatement known(db,
                                  "SELECT updated_at FROM sync_items WHERE account_id = ? AND "
                                  "kind = ? AND item_key = ?");
            known.bind({accountId, item.kind, item.itemKey});
            if (known.step()) {
                stored[{item.kind, item.itemKey}] = known.integer(0);
            }
        }
        // The plan starts from sync_position, the last position given out for this account.
        const PushPlan plan(items, stored, position.integer(0));
        for (const auto& row : plan.rows()) {
            // One upsert per key: a taken item replaces the whole row, position included, so the
            // key moves to the log's end and its old position becomes a gap that pull passes over.
            db.run(
                "INSERT INTO sync_items (account_id, kind, item_key, position, updated_at, "
                "record) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (account_id, kind, item_key) DO "
                "UPDATE SET position = excluded.position, updated_at = excluded.updated_at, "
                "record = excluded.record",
                {accountId, row.item->kind, row.item->itemKey, row.position, row.item->updatedAt,
                 row.item->record});
        }
        // Stores the plan's end, which also counts positions left as gaps, so no position is ever
        // given out twice.
        db.run("UPDATE accounts SET sync_position = ? WHERE id = ?", {plan.logEnd(), accountId});
        return plan.taken();
    });
}

SyncPage SqliteAccountStore::pull(std::int64_t accountId, std::int64_t cursor, int maxRecords,
                                  std::size_t maxBytes) {
    // One read transaction, so the page and the log's end are from the same moment.
    _db.execute("BEGIN");
    // Ends the read transaction with COMMIT on every exit, return or throw. It is declared before
    // the statements, so they are destroyed before it runs, and a failing COMMIT is swallowed
    // because a destructor must not throw.
    struct Rollback {
        SqliteDatabase& db;
        ~Rollback() {
            try {
                db.execute("COMMIT");
            } catch (const StoreError&) {
            }
        }
    } end{_db};
    SqliteStatement position(_db, "SELECT sync_position FROM accounts WHERE id = ?");
    position.bind({accountId});
    // An unknown account reads as an empty log whose end is 0.
    const std::int64_t logEnd = position.step() ? position.integer(0) : 0;
    if (cursor > logEnd) {
        cursor = 0;  // a cursor from before a restore or of another store: start over
    }
    SqliteStatement rows(_db,
                         "SELECT position, record FROM sync_items WHERE account_id = ? AND "
                         "position > ? ORDER BY position LIMIT ?");
    // Asks for one row more than maxRecords, so a full page can tell whether more records follow.
    rows.bind({accountId, cursor, std::int64_t{maxRecords} + 1});
    SyncPage page;
    // The cursor stays logEnd only when no record is returned; each record taken moves it to that
    // record's position.
    page.cursor = logEnd;
    std::size_t bytes = 0;
    while (rows.step()) {
        std::string record = rows.text(1);
        // The first record is always taken, even when it is over maxBytes, so one large record
        // cannot stall the pull. e.g. with maxBytes 100 and records of 60 and 50 bytes, bytes is
        // 61 after the first, and 61 + 50 > 100 ends the page with hasMore set.
        const bool full = static_cast<int>(page.records.size()) == maxRecords ||
                          (!page.records.empty() && bytes + record.size() > maxBytes);
        if (full) {
            page.hasMore = true;
            break;
        }
        bytes += record.size() + 1;
        page.cursor = rows.integer(0);
        page.records.push_back(std::move(record));
    }
    return page;
}

}  // namespace quillfern::server
