#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillfern::server {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

class SqliteDatabase;

// One prepared statement; finalised when destroyed.
class SqliteStatement {
  public:
    SqliteStatement(SqliteDatabase& database, std::string_view sql);
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    SqliteStatement& bind(const std::vector<SqlValue>& values);
    bool step();  // true: a row is ready
    std::int64_t integer(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

  private:
    SqliteDatabase& _database;
    sqlite3_stmt* _statement = nullptr;
};

// One connection to the store's file, in WAL mode with foreign keys on. The connections of one
// process to one file share a write lock: SQLite has one writer at a time anyway, and waiting
// on a lock is fair and immediate where SQLite's own busy wait polls and can starve a writer.
class SqliteDatabase {
  public:
    using WriteLock = std::shared_ptr<std::recursive_mutex>;
    explicit SqliteDatabase(const std::filesystem::path& file,
                            WriteLock writeLock = std::make_shared<std::recursive_mutex>());
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    void execute(std::string_view sql);
    // Held while writing; run() and SqliteTransaction take it themselves.
    std::unique_lock<std::recursive_mutex> writing() const { return std::unique_lock(*_writeLock); }
    // Runs a statement without result rows (a write); gives the number of changed rows.
    int run(std::string_view sql, const std::vector<SqlValue>& values = {});
    std::int64_t lastInsertId() const { return sqlite3_last_insert_rowid(_db); }
    [[noreturn]] void fail(int code, std::string_view during) const;
    sqlite3* handle() const { return _db; }

  private:
    sqlite3* _db = nullptr;
    WriteLock _writeLock;
};

// BEGIN IMMEDIATE (writers queue at the start instead of failing half-way), rolled back unless
// committed.
class SqliteTransaction {
  public:
    explicit SqliteTransaction(SqliteDatabase& database);
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction();
    void commit();

  private:
    SqliteDatabase& _database;
    std::unique_lock<std::recursive_mutex> _writing;
    bool _open = true;
};

}  // namespace quillfern::server
