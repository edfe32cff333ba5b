/*
 * Checks that entryListJson gives, byte for byte, the compact text that nlohmann's dump gives for
 * the same entries. Further checks cover a limit on the number of entries and invalid UTF-8 that
 * still reads back after replacement.
 */
#include "core/entry_list_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

using namespace quillfern;

namespace {

// The reference text comes from the library itself. dump() with no indent produces the same
// compact form, with no spaces.
nlohmann::ordered_json asJsonTree(const EntryList& entries) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const Entry& entry : entries) {
        array.push_back(entry.toJson());
    }
    return array;
}

}  // namespace

// The stored text must stay exactly what the JSON library writes, so either can read the other.
TEST(EntryListJson, WritesExactlyWhatTheJsonLibraryWrites) {
    // The entries cover an empty entry, quotes and backslashes, the short escapes, other control
    // bytes, an embedded NUL (the length is given so the string does not end at it), non-ASCII
    // text and a slash.
    const EntryList entries = {
        Entry{},
        Entry{{"title", "plain"}, {"url", "https://a/"}},
        Entry{{"quote\"and\\back", "tab\tnew\nline\rcr\bbs\fff"}},
        Entry{{"controls", std::string("\x01\x1f\x7f", 3)}, {"zero", std::string("a\0b", 3)}},
        Entry{{"unicode", "grüße 日本 😀 \xE2\x80\xA8"}, {"slash", "/</script>"}},
    };
    EXPECT_EQ(entryListJson(entries, entries.size()), asJsonTree(entries).dump());
    // An empty list writes "[]" no matter how high the limit is.
    EXPECT_EQ(entryListJson({}, 10), "[]");
}

TEST(EntryListJson, StopsAtTheLimit) {
    const EntryList entries = {Entry{{"n", "1"}}, Entry{{"n", "2"}}, Entry{{"n", "3"}}};
    // With a limit of 2, the third entry is left out, and the first two keep their order.
    EXPECT_EQ(entryListJson(entries, 2), R"([{"n":"1"},{"n":"2"}])");
}

TEST(EntryListJson, InvalidUtf8BecomesReplacementCharactersAndStaysReadable) {
    const EntryList entries = {Entry{{"title", "bad \xFF\xC3 end"}}};
    auto parsed = nlohmann::json::parse(entryListJson(entries, 1));
    // Each of the two invalid bytes becomes a replacement character of its own, so the output
    // parses as valid JSON.
    EXPECT_EQ(parsed[0]["title"], "bad \xEF\xBF\xBD\xEF\xBF\xBD end");
}
