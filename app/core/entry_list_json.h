#pragma once

#include <cstddef>
#include <string>

#include "model/entry.h"

namespace quillfern {

// The JSON text of the first `limit` entries of `entries`: an array of objects whose members
// keep their order, written compactly exactly as nlohmann::ordered_json::dump() writes it.
// Written straight from the entries, as a list of ten thousand bookmarks is stored on every
// change and building a JSON tree first costs several times as much. Bytes that are not valid
// UTF-8 are stored as U+FFFD.
std::string entryListJson(const EntryList& entries, std::size_t limit);

}  // namespace quillfern
