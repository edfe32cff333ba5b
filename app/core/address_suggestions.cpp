/*
 * Builds the rows offered under the address field. The typed text's own resolution comes first,
 * then other open tabs, then bookmarks and history whose folded title or address holds every
 * folded typed word. Each address appears once, and the list stops at `kMaxRows`. The folded
 * bookmark and history indexes are rebuilt only after `listsChanged`, by `readLists`.
 */
#include "core/address_suggestions.h"

#include <algorithm>
#include <unordered_set>

#include "core/address_resolver.h"
#include "core/folded_text.h"

namespace quillfern {

namespace {

// Plain substring tests on already folded text, so a word may match inside a longer word.
bool holdsAll(const std::string& folded, const std::vector<std::string>& words) {
    return std::ranges::all_of(words, [&folded](const std::string& word) {
        return folded.find(word) != std::string::npos;
    });
}

}  // namespace

void AddressSuggestions::readLists(const EntryList& bookmarks, const EntryList& history) {
    if (_stale) {
        _bookmarks.refresh(bookmarks);
        _history.refresh(history);
        _stale = false;
    }
}

std::vector<AddressSuggestion> AddressSuggestions::suggest(std::string_view text,
                                                           const SuggestionSources& sources) {
    std::vector<AddressSuggestion> rows;
    ResolvedAddress typed = resolveTypedText(text, sources.searchEngine);
    if (typed.address.empty()) {
        return rows;
    }
    rows.push_back({
        .kind = typed.isSearch ? AddressSuggestion::Kind::search : AddressSuggestion::Kind::address,
        .title = std::string(text),
        .url = typed.address,
    });
    readLists(sources.bookmarks, sources.history);

    const std::vector<std::string> words = foldedWords(text);
    if (words.empty()) {
        return rows;
    }
    // Seeded with the first row's address, so a tab, bookmark or history entry opening the same
    // address is dropped.
    std::unordered_set<std::string> shown{typed.address};
    // Returns false once the list is full, which stops the caller. With seven rows, a new address
    // becomes the eighth and returns false.
    auto add = [&](AddressSuggestion row) {
        if (rows.size() >= kMaxRows) {
            return false;
        }
        if (shown.insert(row.url).second) {
            rows.push_back(std::move(row));
        }
        return rows.size() < kMaxRows;
    };

    for (const BrowserTab& tab : sources.tabs) {
        if (tab.id == sources.currentTabId || tab.url.empty()) {
            continue;
        }
        if (holdsAll(foldText(tab.title) + '\n' + foldText(tab.url), words) &&
            !add({.kind = AddressSuggestion::Kind::tab,
                  .title = tab.title,
                  .url = tab.url,
                  .tabId = tab.id})) {
            return rows;
        }
    }
    auto fromList = [&](const FoldedEntryIndex& index, const EntryList& list,
                        AddressSuggestion::Kind kind) {
        // `position` indexes `list`, which holds only because `readLists` above refreshed the
        // index from these same lists. Returning true skips an entry without an address and keeps
        // going.
        index.forEachMatch(words, [&](std::size_t position) {
            const Entry& entry = list[position];
            std::string url = entry.value("url");
            if (url.empty()) {
                return true;
            }
            return add({.kind = kind, .title = entry.value("title"), .url = std::move(url)});
        });
    };
    fromList(_bookmarks, sources.bookmarks, AddressSuggestion::Kind::bookmark);
    fromList(_history, sources.history, AddressSuggestion::Kind::history);
    return rows;
}

}  // namespace quillfern
