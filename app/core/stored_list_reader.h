#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/browser_tab.h"
#include "model/entry.h"

namespace quillfern {

// The elements of one stored list, read straight from its JSON text without building a JSON
// tree first: a list of ten thousand bookmarks is read at every start.
template <typename Element>
struct StoredList {
    // In stored order, every element that is in the stored form.
    std::vector<Element> elements;
    // How many elements were not, and were left out.
    std::size_t skipped = 0;

    bool complete() const { return skipped == 0; }
};

// None when the text is not a JSON array. An element must be an object whose members are all
// texts; a key given twice keeps its first place and its last value. Other elements are
// skipped.
std::optional<StoredList<Entry>> readStoredEntries(std::string_view text);

// None when the text is not a JSON array. A tab is an object with a numeric "id" (a fraction is
// dropped; it must fit 64 bits, lie below the largest 64-bit value and be unique in the list)
// and optional "url" and "title" texts, where null counts as absent; other members are kept as
// they are. Other elements, and a tab whose id an earlier one has, are skipped.
std::optional<StoredList<BrowserTab>> readStoredTabs(std::string_view text);

}  // namespace quillfern
