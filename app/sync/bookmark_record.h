#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "model/entry.h"

namespace quillfern {

// Whether a bookmark's address may travel to the account: http or https, a host, no user
// information, at most 2,048 UTF-16 code units.
bool safeBookmarkUrl(std::string_view url);

// The change record a bookmark entry is pushed as. A deleted bookmark travels without its
// title and address; a title travels as its first 300 UTF-16 code units.
nlohmann::ordered_json bookmarkRecord(const Entry& entry);

}  // namespace quillfern
