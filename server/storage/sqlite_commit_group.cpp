/*
 * Group commit: each caller queues its write, and whichever thread finds no commit under way takes
 * the whole queue and commits it in one transaction. All waiters are then woken.
 */
#include "storage/sqlite_commit_group.h"

namespace quillfern::server {

int SqliteCommitGroup::run(SqliteDatabase& database, Write write) {
    // Held by shared_ptr so that the committing thread's group and this caller both keep the entry
    // alive until each is done with it.
    auto pending = std::make_shared<Pending>();
    pending->write = std::move(write);
    std::unique_lock lock(_mutex);
    _waiting.push_back(pending);
    // Loops because a write queued just after a group was taken is not in that group. Its thread
    // wakes, finds done still false, and leads or waits for the next group.
    while (!pending->done) {
        if (_committing) {
            _committed.wait(lock);
            continue;
        }
        _committing = true;
        std::vector<std::shared_ptr<Pending>> group;
        // Takes every write gathered so far, this caller's included. Writes arriving from now on
        // start a new queue.
        group.swap(_waiting);
        // Unlocked during the commit so that other threads can keep queueing while the disk
        // flushes.
        lock.unlock();
        commitTogether(database, group);
        lock.lock();
        for (const auto& member : group) {
            member->done = true;
        }
        _committing = false;
        // Wakes every waiter: members of this group return, and the rest loop to form the next
        // group.
        _committed.notify_all();
    }
    if (pending->error) {
        std::rethrow_exception(pending->error);
    }
    return pending->result;
}

void SqliteCommitGroup::commitTogether(SqliteDatabase& database,
                                       const std::vector<std::shared_ptr<Pending>>& group) {
    try {
        SqliteTransaction transaction(database);
        for (const auto& member : group) {
            database.execute("SAVEPOINT member");
            try {
                member->result = member->write(database);
                database.execute("RELEASE member");
            } catch (...) {
                member->error = std::current_exception();
                // Throws when SQLite ended the transaction itself (a full disk, an I/O
                // error): then the whole group fails below.
                database.execute("ROLLBACK TO member");
                database.execute("RELEASE member");
            }
        }
        transaction.commit();
    } catch (...) {
        for (const auto& member : group) {
            if (!member->error) {
                member->error = std::current_exception();
            }
        }
    }
}

}  // namespace quillfern::server
