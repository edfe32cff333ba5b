#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/sqlite_database.h"  // SqlValue

namespace quillfern::server {

// One query's result rows; cleared when destroyed.
class PostgresResult {
  public:
    explicit PostgresResult(PGresult* result) : _result(result, &PQclear) {}
    int rows() const { return PQntuples(_result.get()); }
    int changed() const;  // rows changed by INSERT, UPDATE or DELETE
    std::int64_t integer(int row, int column) const;
    std::string text(int row, int column) const;
    bool isNull(int row, int column) const { return PQgetisnull(_result.get(), row, column); }

  private:
    std::unique_ptr<PGresult, decltype(&PQclear)> _result;
};

// One connection to a PostgreSQL database, given by its connection address.
class PostgresConnection {
  public:
    explicit PostgresConnection(const std::string& url);
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;
    ~PostgresConnection();

    // Runs one statement with $1, $2… bound to `values` as text; throws StoreError on failure
    // (AccountExists for a unique-key violation).
    PostgresResult run(std::string_view sql, const std::vector<SqlValue>& values = {});
    void execute(std::string_view sql);  // several statements, no parameters

  private:
    PGconn* _connection = nullptr;
};

// BEGIN … COMMIT, rolled back unless committed.
class PostgresTransaction {
  public:
    PostgresTransaction(PostgresConnection& connection, std::string_view begin = "BEGIN");
    PostgresTransaction(const PostgresTransaction&) = delete;
    PostgresTransaction& operator=(const PostgresTransaction&) = delete;
    ~PostgresTransaction();
    void commit();

  private:
    PostgresConnection& _connection;
    bool _open = true;
};

// The connection address without its password, for logs.
std::string redactedDatabaseUrl(const std::string& url);

}  // namespace quillfern::server
