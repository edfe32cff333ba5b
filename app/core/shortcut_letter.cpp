/*
 * Finds the key a shortcut compares against. A Latin letter the key produces comes first, then a
 * Latin letter from the same key without Shift in another layout, then a number-row digit, and
 * otherwise the produced character itself.
 */
#include "core/shortcut_letter.h"

#include <optional>

namespace quillfern {
namespace {

// Only ASCII letters count, so an accented Latin letter gives none; 'Q' becomes 'q' by offset.
std::optional<char32_t> latinLower(char32_t character) {
    if (character >= U'a' && character <= U'z') {
        return character;
    }
    if (character >= U'A' && character <= U'Z') {
        return character - U'A' + U'a';
    }
    return std::nullopt;
}

}  // namespace

char32_t shortcutLetter(char32_t produced, std::span<const KeyLayoutEntry> sameKey) {
    if (auto letter = latinLower(produced)) {
        return *letter;
    }
    // Only level-0 entries with a Latin letter compete, and the lowest group wins: {group 2, 't'}
    // and {group 1, 'e'} give 'e'.
    const KeyLayoutEntry* best = nullptr;
    for (const auto& entry : sameKey) {
        if (entry.level == 0 && latinLower(entry.character) &&
            (best == nullptr || entry.group < best->group)) {
            best = &entry;
        }
    }
    return best != nullptr ? *latinLower(best->character) : produced;
}

char32_t shortcutKey(char32_t produced, std::span<const KeyLayoutEntry> sameKey) {
    char32_t letter = shortcutLetter(produced, sameKey);
    // A letter found anywhere beats a digit; otherwise a produced digit comes back unchanged and
    // is kept.
    if (latinLower(letter) || (produced >= U'0' && produced <= U'9')) {
        return letter;
    }
    // Given {group 1, level 0, '3'} and {group 0, level 1, '1'}, the result is '1'.
    const KeyLayoutEntry* best = nullptr;
    for (const auto& entry : sameKey) {
        if (entry.character >= U'0' && entry.character <= U'9' &&
            (best == nullptr || entry.group < best->group ||
             (entry.group == best->group && entry.level < best->level))) {
            best = &entry;
        }
    }
    return best != nullptr ? best->character : produced;
}

}  // namespace quillfern
