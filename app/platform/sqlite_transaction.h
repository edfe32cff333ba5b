#pragma once

#include "platform/sqlite_connection.h"

namespace quillfern {

// Begins a write transaction; it is rolled back unless commit() is reached, so a group that
// fails half-way leaves nothing of itself behind.
class SqliteTransaction {
  public:
    explicit SqliteTransaction(SqliteConnection& connection) : _connection(connection) {
        _connection.execute("BEGIN IMMEDIATE");
    }
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction() {
        if (!_committed) {
            sqlite3_exec(_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }

    void commit() {
        _connection.execute("COMMIT");
        _committed = true;
    }

  private:
    SqliteConnection& _connection;
    bool _committed = false;
};

}  // namespace quillfern
