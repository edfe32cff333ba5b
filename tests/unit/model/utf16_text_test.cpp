/*
 * Checks the UTF-8 to UTF-16 helpers. Characters above the basic plane become surrogate pairs.
 * Each byte that is not part of a valid character becomes one U+FFFD. utf16Prefix cuts at most
 * maxUnits units without splitting a character.
 */
#include "model/utf16_text.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

// "😀" is U+1F600 (two UTF-16 units), "漢" U+6F22 (one unit, three UTF-8 bytes).
const std::string kEmoji = "\xF0\x9F\x98\x80";
const std::string kKanji = "\xE6\xBC\xA2";

TEST(Utf16Text, CountsCharactersBeyondTheBasicPlaneAsTwoUnits) {
    struct Case {
        std::string text;
        std::size_t units;
    } cases[] = {
        {"", 0},         {"abc", 3}, {kKanji + kKanji, 2}, {kEmoji, 2}, {"a" + kEmoji + kKanji, 4},
        {"\xC3\xA9", 1},  // é
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
        // The counting function and the full conversion must agree, so a caller can take the
        // length without building the string.
        EXPECT_EQ(toUtf16(c.text).size(), c.units) << c.text;
    }
}

TEST(Utf16Text, EncodesSurrogatePairs) {
    // The pair is the high surrogate followed by the low one, two units for the one character.
    EXPECT_EQ(toUtf16(kEmoji), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(toUtf16(kKanji + "a"), (std::u16string{0x6F22, u'a'}));
}

TEST(Utf16Text, CountsEachInvalidByteAsOneReplacementCharacter) {
    struct Case {
        std::string text;
        std::u16string units;
    } cases[] = {
        {"\xFF", {0xFFFD}},
        {"\xE6\xBC", {0xFFFD, 0xFFFD}},              // a cut-off character
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},              // overlong "/"
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // an encoded surrogate
        {"a\x80"
         "b",
         {u'a', 0xFFFD, u'b'}},
    };
    for (const auto& c : cases) {
        // A cut-off sequence yields one replacement per leftover byte, not one for the whole
        // sequence.
        EXPECT_EQ(toUtf16(c.text), c.units);
    }
}

TEST(Utf16Text, PrefixNeverSplitsACharacter) {
    struct Case {
        std::string text;
        std::size_t maxUnits;
        std::string prefix;
    } cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 10, "abc"},
        {"a" + kEmoji, 1, "a"},
        {"a" + kEmoji, 2, "a"},
        {"a" + kEmoji, 3, "a" + kEmoji},
        {kKanji + kKanji + kKanji, 2, kKanji + kKanji},
        {"ab\xFF", 3, "ab\xEF\xBF\xBD"},
    };
    // After "a", the emoji needs two more units, so a limit of 2 keeps only "a" and a limit of 3
    // fits both. The invalid byte comes back as the UTF-8 replacement character, which counts as
    // one unit.
    for (const auto& c : cases) {
        EXPECT_EQ(utf16Prefix(c.text, c.maxUnits), c.prefix) << c.text << " " << c.maxUnits;
    }
}

}  // namespace
}  // namespace quillfern
