#pragma once

#include <optional>
#include <string_view>

#include "model/entry.h"

namespace quillfern {

// The entries of a list in exactly the compact form that `entryListJson` writes: no white
// space, members that are all texts, escapes as JSON allows them except surrogate pairs. None
// for any other text, valid JSON or not: the general reader decides about those. Where it reads
// a list, the general reader reads the same; this one only avoids its character-at-a-time
// lexer, which takes most of a start with a long bookmark list.
std::optional<EntryList> readCompactEntryList(std::string_view text);

}  // namespace quillfern
