/*
 * Keeps two hash tables, each from a key to the ascending positions that hold it: one keyed by
 * `bookmark_id`, and one keyed by `url` for entries not marked deleted. The constructor registers
 * every entry in list order. Callers keep the index current by passing an entry's old state to
 * `forget` and its new state to `remember`. Lookups return the smallest position, the same one a
 * front-to-back scan would find.
 */
#include "sync/bookmark_index.h"

#include <algorithm>

namespace quillfern {
namespace {

bool isDeleted(const Entry& entry) {
    const std::string* deleted = entry.find("deleted");
    // Only the exact text "true" counts as deleted. A missing member or any other value is live.
    return deleted != nullptr && *deleted == "true";
}

}  // namespace

BookmarkIndex::BookmarkIndex(const EntryList& bookmarks) {
    _byId.reserve(bookmarks.size());
    _byLiveUrl.reserve(bookmarks.size());
    for (std::size_t i = 0; i < bookmarks.size(); ++i) {
        remember(i, bookmarks[i]);
    }
}

std::optional<std::size_t> BookmarkIndex::firstWithId(std::string_view id) const {
    return first(_byId, id);
}

std::optional<std::size_t> BookmarkIndex::firstLiveWithUrl(std::string_view url) const {
    return first(_byLiveUrl, url);
}

void BookmarkIndex::forget(std::size_t position, const Entry& entry) {
    if (const std::string* id = entry.find("bookmark_id")) {
        remove(_byId, *id, position);
    }
    // This test must mirror the one in `remember`. An entry that was deleted when remembered was
    // never added under its URL, so nothing is removed for it.
    if (const std::string* url = entry.find("url"); url != nullptr && !isDeleted(entry)) {
        remove(_byLiveUrl, *url, position);
    }
}

void BookmarkIndex::remember(std::size_t position, const Entry& entry) {
    if (const std::string* id = entry.find("bookmark_id")) {
        add(_byId, *id, position);
    }
    if (const std::string* url = entry.find("url"); url != nullptr && !isDeleted(entry)) {
        add(_byLiveUrl, *url, position);
    }
}

std::optional<std::size_t> BookmarkIndex::first(const Table& table, std::string_view key) {
    auto found = table.find(std::string(key));
    // An empty list is treated as absent, as a guard; `remove` erases keys whose lists empty.
    if (found == table.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second.front();
}

void BookmarkIndex::add(Table& table, const std::string& key, std::size_t position) {
    // `operator[]` creates an empty list for a new key.
    Positions& positions = table[key];
    // Appends dominate (building in list order, new entries at the end): check the back first.
    if (positions.empty() || positions.back() < position) {
        positions.push_back(position);
        return;
    }
    auto at = std::lower_bound(positions.begin(), positions.end(), position);
    // A position already present is not added twice, so remembering the same entry twice keeps one
    // copy.
    if (at == positions.end() || *at != position) {
        positions.insert(at, position);
    }
}

void BookmarkIndex::remove(Table& table, const std::string& key, std::size_t position) {
    auto found = table.find(key);
    if (found == table.end()) {
        return;
    }
    Positions& positions = found->second;
    auto at = std::lower_bound(positions.begin(), positions.end(), position);
    // A position that is absent is ignored, so forgetting an entry that was never remembered
    // changes nothing.
    if (at != positions.end() && *at == position) {
        positions.erase(at);
    }
    // Dropping keys whose lists empty keeps each table to the keys in use.
    if (positions.empty()) {
        table.erase(found);
    }
}

}  // namespace quillfern
