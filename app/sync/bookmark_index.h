#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/entry.h"

namespace quillfern {

// Answers "the first bookmark, in list order, with this id" and "the first bookmark that is not
// deleted with this URL" without scanning the list, so that merging a page of pulled records
// stays linear in the size of the list. It answers exactly as a front-to-back scan would, as
// long as every change to the list goes through `forget`/`remember` (an entry replaced in place
// or appended at the end); positions never move otherwise.
class BookmarkIndex {
  public:
    explicit BookmarkIndex(const EntryList& bookmarks);

    std::optional<std::size_t> firstWithId(std::string_view id) const;
    std::optional<std::size_t> firstLiveWithUrl(std::string_view url) const;

    // Call with the entry as it is before changing the one at `position`, ...
    void forget(std::size_t position, const Entry& entry);
    // ... and with the entry as it is after, or after appending it.
    void remember(std::size_t position, const Entry& entry);

  private:
    // Positions holding one value, ascending, so the first is the front.
    using Positions = std::vector<std::size_t>;
    using Table = std::unordered_map<std::string, Positions>;

    static std::optional<std::size_t> first(const Table& table, std::string_view key);
    static void add(Table& table, const std::string& key, std::size_t position);
    static void remove(Table& table, const std::string& key, std::size_t position);

    Table _byId;
    Table _byLiveUrl;
};

}  // namespace quillfern
