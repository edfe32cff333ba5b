#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/stored_list_reader.h"
#include "core/tab_back_forward_lists.h"

namespace quillfern {

// The stored form: a JSON array of {"id": tab id, "back_forward": list} in window order.
std::string backForwardListsJson(const std::vector<TabBackForward>& lists);

// None when `text` is no JSON array. An element must be an object with an integer "id" and a
// non-empty "back_forward" text within the tab limit; other elements, and one with the id of
// an earlier one, are skipped.
std::optional<StoredList<TabBackForward>> readStoredBackForwardLists(std::string_view text);

}  // namespace quillfern
