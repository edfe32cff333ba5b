#pragma once

#include "storage/sqlite_database.h"

namespace quillfern::server {

// Brings the schema to the newest version: numbered steps, each applied once, in order, in its
// own transaction, recorded in schema_migrations. A store newer than this program is refused.
void migrateSqlite(SqliteDatabase& database, std::int64_t now);

}  // namespace quillfern::server
