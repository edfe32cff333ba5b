#pragma once

#include "protocol/json_body.h"
#include "storage/account_store.h"

namespace quillfern::server {

// Reads one pushed change record into the item the log stores. A bookmark carries
// "bookmark_id" (36 hexadecimal digits and "-"), "title", "url", "folder_id" (texts),
// "sort_order", "created_at", "updated_at" (integers) and "deleted" (boolean); a live bookmark's
// address is http or https with a host and no user information. A preference carries "key"
// ("theme", "search_engine" or "ad_block"), a "value" that fits the key and "updated_at".
// The stored record is written again with exactly these members in this order; anything else
// throws ApiError (400, "change_invalid").
SyncItem readChangeRecord(const Json& record);

// The largest stored record, so that a pull page of one record always fits the client's cap.
constexpr std::size_t maxRecordBytes = 16 * 1024;

}  // namespace quillfern::server
