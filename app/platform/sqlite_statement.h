#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillfern {

// One prepared statement. Parameters are numbered from 1; columns from 0. Every failure is
// thrown as SqliteError.
class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : _db(db), _statement(statement) {}

    void bind(int index, std::string_view text);
    void bind(int index, std::int64_t number);

    // Advances to the next row; false when there is none left.
    bool step();
    // Runs a statement that returns no rows, then makes it ready for new parameters.
    void run();
    // Makes the statement ready to run again with new parameters.
    void reset();

    int columnType(int column) const { return sqlite3_column_type(_statement.get(), column); }
    std::string columnText(int column) const;
    std::int64_t columnInt(int column) const;

  private:
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    void check(int result) const;

    sqlite3* _db;
    std::unique_ptr<sqlite3_stmt, Finalize> _statement;
};

}  // namespace quillfern
