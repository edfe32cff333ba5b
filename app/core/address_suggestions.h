#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/browser_tab.h"
#include "core/folded_entry_index.h"
#include "model/entry.h"

namespace quillfern {

// One row offered under the address field.
struct AddressSuggestion {
    enum class Kind {
        // The typed text itself, as Return would open it: a web search or an address.
        search,
        address,
        // Another open tab, switched to rather than opened again.
        tab,
        bookmark,
        history,
    };
    Kind kind = Kind::search;
    std::string title;
    // The address this row opens (for a tab: that tab's address).
    std::string url;
    // The tab this row switches to; 0 for other kinds.
    std::int64_t tabId = 0;

    bool operator==(const AddressSuggestion&) const = default;
};

// What suggestions are drawn from; all of it is only read.
struct SuggestionSources {
    std::string_view searchEngine;
    const std::vector<BrowserTab>& tabs;
    std::int64_t currentTabId = 0;
    const EntryList& bookmarks;
    const EntryList& history;
};

// The rows offered for typed text: first the typed text as Return would open it, then the other
// open tabs, bookmarks and history entries whose title or address holds every typed word
// (case and Unicode form aside), each list newest first, bookmarks before history, an address
// shown once, at most `kMaxRows` in all. Writes nothing anywhere.
//
// Bookmarks and history are folded once and kept: call `listsChanged` whenever they may have
// changed, and the next `suggest` reads them again.
class AddressSuggestions {
  public:
    static constexpr std::size_t kMaxRows = 8;

    void listsChanged() { _stale = true; }
    // Reads the lists now if they may have changed, so that the next `suggest` need not.
    void readLists(const EntryList& bookmarks, const EntryList& history);
    // No rows for text that resolves to nothing (empty or white space only).
    std::vector<AddressSuggestion> suggest(std::string_view text, const SuggestionSources& sources);

  private:
    FoldedEntryIndex _bookmarks;
    FoldedEntryIndex _history;
    bool _stale = true;
};

}  // namespace quillfern
