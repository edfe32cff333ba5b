#pragma once

#include <span>

namespace quillfern {

// What one physical key gives in one layout (keyboard group) at one shift level.
struct KeyLayoutEntry {
    int group = 0;
    int level = 0;
    // The character, 0 for none.
    char32_t character = 0;
};

// The letter a shortcut sees for a key that produced `produced` (0 for none): that character
// in lower case when it is a Latin letter; otherwise, as desktop accelerators do, the Latin
// letter that the same key gives without Shift in another layout (the lowest group first), so
// that Ctrl+T works on a Russian or Greek layout too. 0 when neither gives a Latin letter.
char32_t shortcutLetter(char32_t produced, std::span<const KeyLayoutEntry> sameKey);

// The key a shortcut sees: the letter as `shortcutLetter` finds it; failing that, for a key of
// the number row, its digit at any level of any layout (the lowest group, then level, first),
// so that Ctrl+1 works where the digits need Shift (French AZERTY) or share their key with
// letters. Otherwise `produced`.
char32_t shortcutKey(char32_t produced, std::span<const KeyLayoutEntry> sameKey);

}  // namespace quillfern
