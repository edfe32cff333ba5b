#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/entry.h"

namespace quillfern {

// The folded title and address of every shown entry of a list (deletion marks left out), in
// list order, each with a signature of the bytes and byte pairs it holds. A search first
// compares signatures, a few machine words per entry, and looks at the text only of entries
// that hold every byte pair of the words typed: so even a word found nowhere costs one pass
// over the signatures, not over all the text. Folding is the costly part of reading a list;
// `refresh` walks the new list beside the old one and reuses what it folded before for entries
// whose title and address did not change, also when some were added, removed or changed.
class FoldedEntryIndex {
  public:
    // Reads `entries` again.
    void refresh(const EntryList& entries);

    // Calls `visit` with the list position of each entry, in list order, whose folded title or
    // address contains every one of `words` (folded, see foldedWords); stops when `visit`
    // answers false. No words match every entry.
    void forEachMatch(const std::vector<std::string>& words,
                      const std::function<bool(std::size_t position)>& visit) const;

    std::size_t size() const { return _slots.size(); }

    // Bits for the bytes and byte pairs of a text, hashed; a text holds a word only if its
    // signature has every bit of the word's.
    struct Signature {
        std::array<std::uint64_t, 4> pairs{};
        std::uint64_t bytes = 0;

        void add(std::string_view text);
        bool covers(const Signature& other) const;
    };

  private:
    struct Slot {
        std::size_t position;
        // Where the folded text starts in `_buffer`, and the title and address as they were
        // read (to tell whether the entry changed) in `_raw`.
        std::uint32_t start;
        std::uint32_t rawStart;
        std::uint32_t titleSize;
        Signature signature;
    };

    bool holdsAll(std::size_t slot, const std::vector<std::string>& words) const;
    std::string_view textOf(std::size_t slot) const;
    bool unchanged(std::size_t slot, std::string_view title, std::string_view url) const;

    // Each entry's folded title, a line break, and its folded address, end to end.
    std::string _buffer;
    // Each entry's title and address as read, end to end.
    std::string _raw;
    std::vector<Slot> _slots;
};

}  // namespace quillfern
