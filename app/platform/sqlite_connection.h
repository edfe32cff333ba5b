#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string_view>

namespace quillfern {

class SqliteStatement;

// Sole owner of one SQLite connection. Not thread-safe: use it from one thread at a time.
// Every failure is thrown as SqliteError.
class SqliteConnection {
  public:
    // Opens the file, creating it when it does not exist.
    static SqliteConnection open(const std::filesystem::path& file);

    SqliteConnection(SqliteConnection&&) noexcept = default;
    SqliteConnection& operator=(SqliteConnection&&) noexcept = default;

    // Runs fixed SQL text. Values that come from outside must go through prepare() and bind.
    void execute(std::string_view sql);
    SqliteStatement prepare(std::string_view sql);

    sqlite3* handle() const { return _db.get(); }

  private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    explicit SqliteConnection(sqlite3* db) : _db(db) {}

    std::unique_ptr<sqlite3, Close> _db;
};

}  // namespace quillfern
