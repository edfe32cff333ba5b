#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "storage/sqlite_database.h"

namespace quillfern::server {

// Writes of one process to one SQLite file, committed together. With synchronous=FULL each
// commit waits for the disk's flush while holding the one write lock, so writes committed one
// at a time queue on the flush time and the processor stays idle. Here a write that arrives
// while a commit is under way waits for it; then one waiting thread commits every write that
// gathered meanwhile in one transaction (one flush), each write in a savepoint of its own, and
// each thread returns only once that transaction is durable. A write that throws is rolled back
// to its savepoint and fails alone; a failed commit fails them all. Nothing is acknowledged
// before the flush that holds it.
class SqliteCommitGroup {
  public:
    using Write = std::function<int(SqliteDatabase&)>;

    // Runs `write` on `database` (or on the connection of the thread that commits the group)
    // and returns its result once committed; rethrows what the write or the commit threw.
    int run(SqliteDatabase& database, Write write);

  private:
    struct Pending {
        Write write;
        int result = 0;
        std::exception_ptr error;
        bool done = false;
    };

    static void commitTogether(SqliteDatabase& database,
                               const std::vector<std::shared_ptr<Pending>>& group);

    std::mutex _mutex;
    std::condition_variable _committed;
    std::vector<std::shared_ptr<Pending>> _waiting;
    bool _committing = false;
};

}  // namespace quillfern::server
