/*
 * Indexes the folded title and url of each entry that is not a deletion mark, all in one shared
 * buffer, and finds the entries that hold every given word. refresh rebuilds the slots for a new
 * list. It walks the old slots in order and reuses the folded text of entries whose raw title and
 * url are unchanged. Each slot also keeps a bit signature of its bytes and byte pairs, which
 * forEachMatch checks before searching the text.
 */
#include "core/folded_entry_index.h"

#include <algorithm>

#include "core/folded_text.h"

namespace quillfern {

namespace {

// Such entries get no slot and never match, though positions still count them.
bool isDeletionMark(const Entry& entry) {
    const std::string* deleted = entry.find("deleted");
    return deleted != nullptr && *deleted == "true";
}

std::uint64_t bitOf(unsigned value) {
    return std::uint64_t{1} << ((value * 0x9E3779B1U) >> 26);
}

}  // namespace

void FoldedEntryIndex::Signature::add(std::string_view text) {
    unsigned previous = 0;
    bool first = true;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        bytes |= bitOf(byte);
        if (!first) {
            unsigned pair = ((previous << 8) | byte) * 0x9E3779B1U;
            // Each pair of adjacent bytes sets one bit in one of four words: the hashed pair's top
            // two bits pick the word, the next six the bit.
            pairs[pair >> 30] |= std::uint64_t{1} << ((pair >> 24) & 63);
        }
        previous = byte;
        first = false;
    }
}

// A text holding every word has every bit the words set, so false rules a slot out; true still
// needs the text search.
bool FoldedEntryIndex::Signature::covers(const Signature& other) const {
    return (bytes & other.bytes) == other.bytes && (pairs[0] & other.pairs[0]) == other.pairs[0] &&
           (pairs[1] & other.pairs[1]) == other.pairs[1] &&
           (pairs[2] & other.pairs[2]) == other.pairs[2] &&
           (pairs[3] & other.pairs[3]) == other.pairs[3];
}

void FoldedEntryIndex::refresh(const EntryList& entries) {
    std::string buffer;
    std::string raw;
    std::vector<Slot> slots;
    buffer.reserve(_buffer.size());
    raw.reserve(_raw.size());
    slots.reserve(_slots.size());
    auto textOf = [](const Entry& entry, std::string_view key) {
        const std::string* text = entry.find(key);
        return text != nullptr ? std::string_view(*text) : std::string_view();
    };
    // The old slot the walk is at; a new entry that matches it (or the one after, when an
    // entry went) takes its folded text over.
    std::size_t old = 0;
    for (std::size_t position = 0; position < entries.size(); ++position) {
        const Entry& entry = entries[position];
        if (isDeletionMark(entry)) {
            continue;
        }
        std::string_view title = textOf(entry, "title");
        std::string_view url = textOf(entry, "url");
        Slot slot{.position = position,
                  .start = static_cast<std::uint32_t>(buffer.size()),
                  .rawStart = static_cast<std::uint32_t>(raw.size()),
                  .titleSize = static_cast<std::uint32_t>(title.size())};
        raw += title;
        raw += url;
        // A removed old entry is stepped over: old [A, B, C], new [A, C] finds C unmatched at old
        // slot 1 and matching at 2.
        if (!unchanged(old, title, url) && unchanged(old + 1, title, url)) {
            ++old;
        }
        if (unchanged(old, title, url)) {
            buffer += this->textOf(old);
            slot.signature = _slots[old].signature;
            ++old;
        } else {
            std::string text = foldText(title) + '\n' + foldText(url);
            buffer += text;
            slot.signature.add(text);
            // An entry changed in place: the walk goes on after its old slot.
            if (position + 1 < entries.size()) {
                const Entry& next = entries[position + 1];
                if (unchanged(old + 1, textOf(next, "title"), textOf(next, "url"))) {
                    ++old;
                }
            }
        }
        slots.push_back(slot);
    }
    // The old storage is replaced only now, since unchanged and textOf read it throughout the
    // walk.
    _buffer = std::move(buffer);
    _raw = std::move(raw);
    _slots = std::move(slots);
}

// Compares the raw, unfolded texts kept for an old slot, whose raw text ends where the next slot's
// begins; the title size must match too, so text moved between title and url counts as a change.
bool FoldedEntryIndex::unchanged(std::size_t slot, std::string_view title,
                                 std::string_view url) const {
    if (slot >= _slots.size()) {
        return false;
    }
    const Slot& known = _slots[slot];
    std::size_t end = slot + 1 < _slots.size() ? _slots[slot + 1].rawStart : _raw.size();
    std::string_view raw = std::string_view(_raw).substr(known.rawStart, end - known.rawStart);
    return known.titleSize == title.size() && raw.size() == title.size() + url.size() &&
           raw.starts_with(title) && raw.ends_with(url);
}

std::string_view FoldedEntryIndex::textOf(std::size_t slot) const {
    std::size_t start = _slots[slot].start;
    std::size_t end = slot + 1 < _slots.size() ? _slots[slot + 1].start : _buffer.size();
    return std::string_view(_buffer).substr(start, end - start);
}

bool FoldedEntryIndex::holdsAll(std::size_t slot, const std::vector<std::string>& words) const {
    std::string_view text = textOf(slot);
    return std::ranges::all_of(words, [text](const std::string& word) {
        return text.find(word) != std::string_view::npos;
    });
}

void FoldedEntryIndex::forEachMatch(const std::vector<std::string>& words,
                                    const std::function<bool(std::size_t)>& visit) const {
    Signature wanted;
    for (const std::string& word : words) {
        wanted.add(word);
    }
    for (std::size_t slot = 0; slot < _slots.size(); ++slot) {
        if (_slots[slot].signature.covers(wanted) && holdsAll(slot, words) &&
            !visit(_slots[slot].position)) {
            return;
        }
    }
}

}  // namespace quillfern
