#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace quillfern {

// A failed SQLite call, with the extended result code so callers can tell a damaged file
// (SQLITE_CORRUPT, SQLITE_NOTADB) from a passing trouble such as a full disk.
class SqliteError : public std::runtime_error {
  public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), _code(code) {}

    int code() const { return _code; }
    // True when the file itself is damaged or is no database at all.
    bool isDamagedFile() const {
        const int primary = _code & 0xff;
        return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    }

  private:
    int _code;
};

}  // namespace quillfern
