#pragma once

#include <string>

#include "protocol/json_body.h"
#include "storage/account_store.h"

namespace quillfern::server {

// The account's change log on the wire: pull pages after a cursor, push up to 50 records.
class SyncService {
  public:
    // `cursorText`: the query's "cursor", decimal digits only.
    Json pull(AccountStore& store, const Device& caller, const std::string* cursorText) const;
    Json push(AccountStore& store, const Device& caller, const Json& body) const;
};

}  // namespace quillfern::server
