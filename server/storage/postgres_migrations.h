#pragma once

#include "storage/postgres_connection.h"

namespace quillfern::server {

// The PostgreSQL schema, in the same numbered steps as SQLite's (sqlite_migrations.cpp). Several
// processes starting at once take turns on an advisory lock.
void migratePostgres(PostgresConnection& connection, std::int64_t now);

}  // namespace quillfern::server
