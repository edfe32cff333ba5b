/*
 * Reads UTF-8 one character at a time and converts, counts or cuts it by UTF-16 code units.
 * forEachCharacter walks the text with decodeOne and passes each result, with its source bytes, to
 * a visitor that may stop the walk; the three public functions are such visitors.
 */
#include "model/utf16_text.h"

namespace quillfern {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t codePoint;
    std::size_t bytes;  // how much of the input it took
    bool valid;
};

// Decodes the character at the start of `text`; an invalid sequence takes one byte.
Decoded decodeOne(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    // The lead byte fixes the length, its payload bits and the smallest value that length may
    // encode: for C3 A9 the length is 2 and the payload starts at 0x03.
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        return {kReplacement, 1, false};
    }
    // A sequence cut off by the end of the text, or one with a byte that is not a continuation
    // byte, is rejected and takes only its lead byte, so the next byte is decoded afresh.
    if (text.size() < length) {
        return {kReplacement, 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return {kReplacement, 1, false};
        }
        // Six bits come from each continuation byte: for C3 A9, (0x03 << 6) | 0x29 gives 0xE9.
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode's end are not UTF-8.
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return {kReplacement, 1, false};
    }
    return {codePoint, length, true};
}

std::size_t unitsOf(char32_t codePoint) {
    return codePoint > 0xFFFF ? 2 : 1;
}

template <typename Visit>
void forEachCharacter(std::string_view utf8, Visit visit) {
    while (!utf8.empty()) {
        Decoded decoded = decodeOne(utf8);
        if (!visit(decoded, utf8.substr(0, decoded.bytes))) {
            return;
        }
        utf8.remove_prefix(decoded.bytes);
    }
}

}  // namespace

std::u16string toUtf16(std::string_view utf8) {
    std::u16string units;
    forEachCharacter(utf8, [&](const Decoded& decoded, std::string_view) {
        char32_t c = decoded.codePoint;
        // Beyond U+FFFF the character becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600,
        // which gives 0xD83D and 0xDE00.
        if (c > 0xFFFF) {
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
        return true;
    });
    return units;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t length = 0;
    forEachCharacter(utf8, [&](const Decoded& decoded, std::string_view) {
        length += unitsOf(decoded.codePoint);
        return true;
    });
    return length;
}

std::string utf16Prefix(std::string_view utf8, std::size_t maxUnits) {
    std::string prefix;
    std::size_t used = 0;
    forEachCharacter(utf8, [&](const Decoded& decoded, std::string_view bytes) {
        used += unitsOf(decoded.codePoint);
        // Stops at the first character that would overrun the limit. For "a" followed by U+1F600
        // with maxUnits 2, the count reaches 3 at the second character, so the result is "a".
        if (used > maxUnits) {
            return false;
        }
        prefix += decoded.valid ? bytes : std::string_view("\xEF\xBF\xBD");
        return true;
    });
    return prefix;
}

}  // namespace quillfern
