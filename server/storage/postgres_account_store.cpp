/*
 * Implements the account store over one PostgreSQL connection, with each method running one or a
 * few parameterised statements through _db. Rows are read by column index in the order of their
 * SELECT, and a NULL totp_secret maps to an empty optional. Work of several statements (purge,
 * push, pull) runs inside a PostgresTransaction that commits at its end. push and pull share the
 * account's sync_position in accounts: push advances it under a row lock, and pull reads it as the
 * log's end.
 */
#include "storage/postgres_account_store.h"

#include <nlohmann/json.hpp>

#include "storage/push_plan.h"

namespace quillfern::server {

PostgresAccountStore::PostgresAccountStore(const std::string& url) : _db(url) {}

// Serves both account lookups. The condition is a SQL fragment from this file appended to the
// query text, while the value always travels as parameter $1. Only the first row is read.
std::optional<Account> PostgresAccountStore::accountWhere(std::string_view condition,
                                                          const SqlValue& value) {
    const PostgresResult row = _db.run(
        "SELECT id, username, email, password_hash, totp_secret, created_at FROM "
        "accounts WHERE " +
            std::string(condition),
        {value});
    if (row.rows() == 0) {
        return std::nullopt;
    }
    // Columns follow the SELECT: 0 id, 1 username, 2 email, 3 password_hash, 4 totp_secret, 5
    // created_at. The secret is filled in below only when it is not NULL.
    Account account{row.integer(0, 0), row.text(0, 1), row.text(0, 2),
                    row.text(0, 3),    std::nullopt,   row.integer(0, 5)};
    if (!row.isNull(0, 4)) {
        account.totpSecret = row.text(0, 4);
    }
    return account;
}

std::optional<Account> PostgresAccountStore::findAccount(const std::string& username) {
    return accountWhere("username = $1", username);
}

std::optional<Account> PostgresAccountStore::findAccountById(std::int64_t id) {
    return accountWhere("id = $1", id);
}

// RETURNING id hands back the new row's generated id in the same round trip.
std::int64_t PostgresAccountStore::createAccount(const Account& account) {
    return _db
        .run(
            "INSERT INTO accounts (username, email, password_hash, totp_secret, created_at) "
            "VALUES ($1, $2, $3, $4, $5) RETURNING id",
            {account.username, account.email, account.passwordHash,
             account.totpSecret ? SqlValue(*account.totpSecret) : SqlValue(nullptr),
             account.createdAt})
        .integer(0, 0);
}

void PostgresAccountStore::deleteAccount(std::int64_t id) {
    _db.run("DELETE FROM accounts WHERE id = $1", {id});
}

void PostgresAccountStore::setPasswordHash(std::int64_t id, const std::string& hash) {
    _db.run("UPDATE accounts SET password_hash = $1 WHERE id = $2", {hash, id});
}

void PostgresAccountStore::setTotpSecret(std::int64_t id,
                                         const std::optional<std::string>& secret) {
    // Resetting totp_last_step to 0 lets codes of the new secret be claimed from any step. Setting
    // no secret resets it too.
    _db.run("UPDATE accounts SET totp_secret = $1, totp_last_step = 0 WHERE id = $2",
            {secret ? SqlValue(*secret) : SqlValue(nullptr), id});
}

bool PostgresAccountStore::claimTotpStep(std::int64_t id, std::int64_t step) {
    // The condition totp_last_step < $1 makes the claim atomic, so of two concurrent uses of one
    // step only one changes a row. With a last step of 100, claiming 99 or 100 gives false, while
    // claiming 101 gives true and stores 101.
    return _db.run(
                  "UPDATE accounts SET totp_last_step = $1 WHERE id = $2 AND totp_last_step < "
                  "$1",
                  {step, id})
               .changed() == 1;
}

void PostgresAccountStore::createSession(const std::string& tokenHash, const Device& device) {
    _db.run(
        "INSERT INTO sessions (token_hash, account_id, device_id, platform, client_context, "
        "created_at, last_seen_at) VALUES ($1, $2, $3, $4, $5, $6, $7)",
        {tokenHash, device.accountId, device.deviceId, device.platform, device.clientContext,
         device.createdAt, device.lastSeenAt});
}

std::optional<Device> PostgresAccountStore::useSession(const std::string& tokenHash,
                                                       std::int64_t now, std::int64_t idleSince) {
    // A session last seen before idleSince is not found here, but its row is not deleted.
    const PostgresResult row = _db.run(
        "SELECT device_id, account_id, platform, client_context, created_at, "
        "last_seen_at FROM sessions WHERE token_hash = $1 AND last_seen_at >= $2",
        {tokenHash, idleSince});
    if (row.rows() == 0) {
        return std::nullopt;
    }
    Device device{row.text(0, 0), row.integer(0, 1), row.text(0, 2),
                  row.text(0, 3), row.integer(0, 4), row.integer(0, 5)};
    // last_seen_at is written at most once per lastSeenPrecision (60,000 ms). If a session was
    // last seen at 1,000,000, a use at 1,059,999 writes nothing and a use at 1,060,000 writes.
    if (now - device.lastSeenAt >= lastSeenPrecision) {
        _db.run("UPDATE sessions SET last_seen_at = $1 WHERE token_hash = $2", {now, tokenHash});
        device.lastSeenAt = now;
    }
    return device;
}

void PostgresAccountStore::deleteSession(const std::string& tokenHash) {
    _db.run("DELETE FROM sessions WHERE token_hash = $1", {tokenHash});
}

// Matching the account as well means that a device id belonging to another account deletes
// nothing. The result is true only when exactly one row went.
bool PostgresAccountStore::deleteDevice(std::int64_t accountId, const std::string& deviceId) {
    return _db.run("DELETE FROM sessions WHERE account_id = $1 AND device_id = $2",
                   {accountId, deviceId})
               .changed() == 1;
}

void PostgresAccountStore::deleteSessionsOf(std::int64_t accountId) {
    _db.run("DELETE FROM sessions WHERE account_id = $1", {accountId});
}

std::vector<Device> PostgresAccountStore::devices(std::int64_t accountId) {
    // Devices come in order of creation, with the serial column breaking ties between sessions
    // created in the same millisecond.
    const PostgresResult rows = _db.run(
        "SELECT device_id, account_id, platform, client_context, created_at, "
        "last_seen_at FROM sessions WHERE account_id = $1 ORDER BY created_at, serial",
        {accountId});
    std::vector<Device> list;
    for (int i = 0; i < rows.rows(); ++i) {
        list.push_back({rows.text(i, 0), rows.integer(i, 1), rows.text(i, 2), rows.text(i, 3),
                        rows.integer(i, 4), rows.integer(i, 5)});
    }
    return list;
}

void PostgresAccountStore::createChallenge(const std::string& challengeHash,
                                           const Challenge& challenge, std::int64_t expiresAt) {
    _db.run(
        "INSERT INTO challenges (challenge_hash, account_id, platform, client_context, "
        "expires_at) VALUES ($1, $2, $3, $4, $5)",
        {challengeHash, challenge.accountId, challenge.platform, challenge.clientContext,
         expiresAt});
}

std::optional<Challenge> PostgresAccountStore::findChallenge(const std::string& challengeHash,
                                                             std::int64_t now) {
    // Expiry is tested at read time (expires_at > now), so an expired challenge is already absent
    // before purgeExpired removes it. failures is returned so the caller can compare it with its
    // attempt limit.
    const PostgresResult row = _db.run(
        "SELECT account_id, platform, client_context, failures FROM challenges WHERE "
        "challenge_hash = $1 AND expires_at > $2",
        {challengeHash, now});
    if (row.rows() == 0) {
        return std::nullopt;
    }
    return Challenge{row.integer(0, 0), row.text(0, 1), row.text(0, 2),
                     static_cast<int>(row.integer(0, 3))};
}

void PostgresAccountStore::countChallengeFailure(const std::string& challengeHash) {
    // The increment happens in SQL, so two concurrent failures both count.
    _db.run("UPDATE challenges SET failures = failures + 1 WHERE challenge_hash = $1",
            {challengeHash});
}

void PostgresAccountStore::deleteChallenge(const std::string& challengeHash) {
    _db.run("DELETE FROM challenges WHERE challenge_hash = $1", {challengeHash});
}

void PostgresAccountStore::createTicket(const std::string& ticketHash, std::int64_t accountId,
                                        const std::string& targetPath, std::int64_t expiresAt) {
    _db.run(
        "INSERT INTO tickets (ticket_hash, account_id, target_path, expires_at) VALUES ($1, $2, "
        "$3, $4)",
        {ticketHash, accountId, targetPath, expiresAt});
}

std::optional<std::pair<std::int64_t, std::string>> PostgresAccountStore::takeTicket(
    const std::string& ticketHash, std::int64_t now) {
    // Deleting and reading in one statement: of two exchanges of one ticket, one gets it.
    const PostgresResult row = _db.run(
        "DELETE FROM tickets WHERE ticket_hash = $1 RETURNING account_id, target_path, "
        "expires_at",
        {ticketHash});
    // The row is deleted even when it has expired, so the first try consumes an expired ticket. A
    // ticket whose expiry is at or before now gives none.
    if (row.rows() == 0 || row.integer(0, 2) <= now) {
        return std::nullopt;
    }
    return std::pair{row.integer(0, 0), row.text(0, 1)};
}

void PostgresAccountStore::createWebSession(const std::string& cookieHash,
                                            const WebSession& session, std::int64_t expiresAt) {
    _db.run(
        "INSERT INTO web_sessions (cookie_hash, account_id, csrf_token, expires_at) VALUES ($1, "
        "$2, $3, $4)",
        {cookieHash, session.accountId, session.csrfToken, expiresAt});
}

std::optional<WebSession> PostgresAccountStore::findWebSession(const std::string& cookieHash,
                                                               std::int64_t now) {
    const PostgresResult row = _db.run(
        "SELECT account_id, csrf_token FROM web_sessions WHERE cookie_hash = $1 AND expires_at > "
        "$2",
        {cookieHash, now});
    if (row.rows() == 0) {
        return std::nullopt;
    }
    return WebSession{row.integer(0, 0), row.text(0, 1)};
}

void PostgresAccountStore::deleteWebSession(const std::string& cookieHash) {
    _db.run("DELETE FROM web_sessions WHERE cookie_hash = $1", {cookieHash});
}

void PostgresAccountStore::deleteWebSessionsOf(std::int64_t accountId,
                                               const std::string& keptCookieHash) {
    // The test cookie_hash <> $2 spares one session. A hash that matches none of the account's
    // sessions ends them all.
    _db.run("DELETE FROM web_sessions WHERE account_id = $1 AND cookie_hash <> $2",
            {accountId, keptCookieHash});
}

void PostgresAccountStore::recordFailure(const std::string& scope, std::int64_t at) {
    // Each failure is its own timestamped row, so the throttle's count slides with time instead of
    // resetting at fixed moments.
    _db.run("INSERT INTO sign_in_failures (scope, at) VALUES ($1, $2)", {scope, at});
}

int PostgresAccountStore::failuresSince(const std::string& scope, std::int64_t since) {
    // The test at >= since means a failure exactly at the window's start still counts.
    return static_cast<int>(
        _db.run("SELECT COUNT(*) FROM sign_in_failures WHERE scope = $1 AND at >= $2",
                {scope, since})
            .integer(0, 0));
}

void PostgresAccountStore::clearFailures(const std::string& scope) {
    _db.run("DELETE FROM sign_in_failures WHERE scope = $1", {scope});
}

// Failures have no expiry of their own, so the caller gives their cutoff separately from now. All
// four deletions commit together.
void PostgresAccountStore::purgeExpired(std::int64_t now, std::int64_t failuresBefore) {
    PostgresTransaction transaction(_db);
    _db.run("DELETE FROM sign_in_failures WHERE at < $1", {failuresBefore});
    _db.run("DELETE FROM challenges WHERE expires_at <= $1", {now});
    _db.run("DELETE FROM tickets WHERE expires_at <= $1", {now});
    _db.run("DELETE FROM web_sessions WHERE expires_at <= $1", {now});
    transaction.commit();
}

int PostgresAccountStore::push(std::int64_t accountId, const std::vector<SyncItem>& items) {
    PostgresTransaction transaction(_db);
    // The account's row lock orders pushes: positions are taken and committed one push at a
    // time, so a reader never sees a later position before an earlier one. The push then costs
    // three more statements whatever its size (the keys and rows travel as one JSON parameter
    // each): the lock is held for a few round trips, not two per item.
    const PostgresResult position =
        _db.run("SELECT sync_position FROM accounts WHERE id = $1 FOR UPDATE", {accountId});
    // An unknown account ends the push before anything is written.
    if (position.rows() == 0) {
        throw StoreError("no such account");
    }
    // The keys travel as one JSON array of {kind, item_key}, which json_to_recordset unpacks, so
    // the lookup stays one statement whatever the number of items.
    nlohmann::json keys = nlohmann::json::array();
    for (const SyncItem& item : items) {
        keys.push_back({{"kind", item.kind}, {"item_key", item.itemKey}});
    }
    // One descent of the primary key per pushed key, whatever the account's size and whatever
    // the statistics say. Planned as a join or as plain lookups, statistics from before the
    // account grew ("one row") made a plan that reads every row of the account look as cheap:
    // a hash join, or the position index with a filter. Here each key seeks the first stored
    // key at or after it in the primary key's order: the primary key yields it without a sort,
    // and with sorting off for this statement every other plan (another index, a scan of the
    // table) needs one and costs more than any estimate can hide.
    _db.execute("SET LOCAL enable_sort = off; SET LOCAL enable_incremental_sort = off");
    // The lateral subquery finds the first stored row at or after (account, kind, key). The outer
    // WHERE keeps that row only when it is that very key, so a key that is not stored yields no
    // row and counts as new.
    const PostgresResult known = _db.run(
        "SELECT k.kind, k.item_key, s.updated_at FROM json_to_recordset($2::json) AS "
        "k(kind text, item_key text) CROSS JOIN LATERAL (SELECT account_id, kind, item_key, "
        "updated_at FROM sync_items WHERE (account_id, kind, item_key) >= ($1, k.kind, "
        "k.item_key) ORDER BY account_id, kind, item_key LIMIT 1) s WHERE s.account_id = $1 AND "
        "s.kind = k.kind AND s.item_key = k.item_key",
        {accountId, keys.dump()});
    // Restores the planner settings for the rest of the transaction, so the insert below is
    // planned normally.
    _db.execute("SET LOCAL enable_sort = DEFAULT; SET LOCAL enable_incremental_sort = DEFAULT");
    // Maps each pushed key that is already stored to its stored updated_at. A key pushed twice
    // maps to a single entry.
    std::map<PushPlan::Key, std::int64_t> stored;
    for (int i = 0; i < known.rows(); ++i) {
        stored[{known.text(i, 0), known.text(i, 1)}] = known.integer(i, 2);
    }
    // From the items, their stored times and the log's current end, the plan gives the rows to
    // write with their positions, the new log end and the count taken.
    const PushPlan plan(items, stored, position.integer(0, 0));
    if (!plan.rows().empty()) {
        nlohmann::json rows = nlohmann::json::array();
        for (const auto& row : plan.rows()) {
            rows.push_back({{"kind", row.item->kind},
                            {"item_key", row.item->itemKey},
                            {"position", row.position},
                            {"updated_at", row.item->updatedAt},
                            {"record", row.item->record}});
        }
        // ON CONFLICT rewrites an existing key's row in place with its new position, so each key
        // keeps one row and appears in the log only at its latest position.
        _db.run(
            "INSERT INTO sync_items (account_id, kind, item_key, position, updated_at, record) "
            "SELECT $1, kind, item_key, position, updated_at, record FROM "
            "json_to_recordset($2::json) AS r(kind text, item_key text, position bigint, "
            "updated_at bigint, record text) ON CONFLICT (account_id, kind, item_key) DO UPDATE "
            "SET position = excluded.position, updated_at = excluded.updated_at, record = "
            "excluded.record",
            {accountId, rows.dump()});
    }
    // The new end is written even when no row was taken, and the lock taken above is released only
    // at commit.
    _db.run("UPDATE accounts SET sync_position = $1 WHERE id = $2", {plan.logEnd(), accountId});
    transaction.commit();
    return plan.taken();
}

SyncPage PostgresAccountStore::pull(std::int64_t accountId, std::int64_t cursor, int maxRecords,
                                    std::size_t maxBytes) {
    // One snapshot, so the page and the log's end are from the same moment.
    PostgresTransaction transaction(_db, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const PostgresResult position =
        _db.run("SELECT sync_position FROM accounts WHERE id = $1", {accountId});
    // An account without a row reads as an empty log at position 0.
    const std::int64_t logEnd = position.rows() > 0 ? position.integer(0, 0) : 0;
    if (cursor > logEnd) {
        cursor = 0;  // a cursor from before a restore or of another store: start over
    }
    // One row beyond maxRecords is fetched so a full page can tell whether more follow: with
    // maxRecords 100, a 101st row sets hasMore.
    const PostgresResult rows = _db.run(
        "SELECT position, record FROM sync_items WHERE account_id = $1 AND position > $2 "
        "ORDER BY position LIMIT $3",
        {accountId, cursor, std::int64_t{maxRecords} + 1});
    SyncPage page;
    // The cursor starts at the log's end, so a page that reaches the end returns logEnd rather
    // than the last record's position. A page that stops early returns the position of the last
    // record it took.
    page.cursor = logEnd;
    std::size_t bytes = 0;
    for (int i = 0; i < rows.rows(); ++i) {
        std::string record = rows.text(i, 1);
        // A record that would pass maxBytes ends the page unless the page is still empty, so an
        // oversized record goes out alone. With maxBytes 60,000 and 59,000 bytes taken, a
        // 1,500-byte record waits for the next page.
        const bool full = static_cast<int>(page.records.size()) == maxRecords ||
                          (!page.records.empty() && bytes + record.size() > maxBytes);
        if (full) {
            page.hasMore = true;
            break;
        }
        // Each record counts its size plus one, so three records of 100 bytes count 303.
        bytes += record.size() + 1;
        page.cursor = rows.integer(i, 0);
        page.records.push_back(std::move(record));
    }
    // The transaction is read-only, so committing only ends the snapshot.
    transaction.commit();
    return page;
}

}  // namespace quillfern::server
