#include "core/stored_list_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

using namespace quillfern;

namespace {

// How a list was read through a whole JSON tree: the reference the streaming reader must match.
std::optional<StoredList<Entry>> readAsTree(const std::string& text) {
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!json.is_array()) {
        return std::nullopt;
    }
    StoredList<Entry> list;
    for (const auto& element : json) {
        if (auto entry = Entry::fromJson(element)) {
            list.elements.push_back(std::move(*entry));
        } else {
            ++list.skipped;
        }
    }
    return list;
}

void expectReadAsATreeWould(const std::string& text) {
    SCOPED_TRACE(text);
    auto expected = readAsTree(text);
    auto read = readStoredEntries(text);
    ASSERT_EQ(read.has_value(), expected.has_value());
    if (read) {
        EXPECT_EQ(read->elements, expected->elements);
        EXPECT_EQ(read->skipped, expected->skipped);
    }
}

}  // namespace

TEST(StoredListReader, ReadsEntriesExactlyAsAJsonTreeWould) {
    const std::string texts[] = {
        "[]",
        " [ ] ",
        R"([{"title":"T","url":"u"},{}])",
        R"([{"a":"1","b":"\u00e9\n\"x\""}])",
        // Not arrays, or no JSON at all: nothing is read.
        "",
        "{}",
        "\"[]\"",
        "null",
        "[{",
        "[{}]x",
        "[1,]",
        "[\"\xFF\"]",
        "[1e999]",
        // Invalid JSON after a malformed element still rejects the whole text.
        R"([{"a":"1"},2,{)",
        // A malformed element is left out; the text around it is still valid JSON.
        R"([{"a":"1"},null,{"b":"2"}])",
        R"([{"a":"1"},[{"b":"2"}],{"c":"3"}])",
        R"([{"a":"1"},{"n":2}])",
        R"([{"a":"1"},{"o":{"x":"y"}}])",
        R"([{"a":"1"},{"l":["x"]},{"c":"3"}])",
        R"([{"a":"1"},{"t":true}])",
        R"([{"a":"1"},{"z":null}])",
        // A key given twice keeps its first place and its last value, which alone must be a text.
        R"([{"a":"1","b":"2","a":"3"}])",
        R"([{"a":5,"b":"2","a":"3"}])",
        R"([{"a":"1","a":{"deep":[1,2]}}])",
        R"([{"a":{"x":"1"},"b":"2","a":"3"},{"c":"4"}])",
        R"([{"k\"y":"1","k\"y":"2"}])",
        // Escapes, and texts that only a full JSON reader may take or refuse.
        R"([{"a":"\u0000\u001f\/\b\f\r\t\\"}])",
        R"([{"a":"\u20AC\u20ac"}])",
        R"([{"e":"\ud83d\ude00"}])",
        R"([{"e":"\udc00"}])",
        R"([{"e":"\ud83d"}])",
        R"([{"a":"\x"}])",
        R"([{"a":"\u12"}])",
        "[{\"a\":\"\xE2\x82\xAC\\n\xF0\x9F\x98\x80\xEF\xBF\xBF\"}]",
        "[{\"a\":\"\xC0\xAF\"}]",
        "[{\"a\":\"\xED\xA0\x80\"}]",
        "[{\"a\":\"\xE2\x82\"}]",
        "[{\"a\":\"x\x01\"}]",
        "[{\"a\":\"1\"}] ",
        "[{\"a\":\"1\"} , {}]",
        R"([{"a":"1"}{"b":"2"}])",
        R"([{"a":"1",}])",
        R"([{"a""1"}])",
    };
    for (const std::string& text : texts) {
        expectReadAsATreeWould(text);
    }
}

// Plain text is skipped a word of eight bytes at a time; a byte that needs a look may stand at
// any place in such a word, or right after it.
TEST(StoredListReader, ReadsLongTextsExactlyAsAJsonTreeWould) {
    const std::string bytesThatNeedALook[] = {
        "\"",   "\\\"", "\\n",          "\\u00e9",  "\\ud83d\\ude00",
        "\x01", "\x1F", "\x7F",         "\xC3\xA9", "\xF0\x9F\x98\x80",
        "\xC3", "\xFF", "\xED\xA0\x80", "\xE2\x82",
    };
    for (const std::string& special : bytesThatNeedALook) {
        for (std::size_t before = 0; before <= 17; ++before) {
            const std::string text = R"([{"title":")" + std::string(before, 'a') + special +
                                     std::string(9, 'b') + R"(","url":"https://example.com/"}])";
            expectReadAsATreeWould(text);
        }
    }
}

TEST(StoredListReader, ReadsEveryWellFormedTabAndKeepsMembersItDoesNotKnow) {
    using Json = nlohmann::ordered_json;
    struct Case {
        std::string text;
        std::vector<BrowserTab> tabs;
        std::size_t skipped;
    };
    const Case cases[] = {
        {R"([{"id":3,"url":"u","title":"t"},{"title":null,"id":4}])",
         {{.id = 3, .url = "u", .title = "t"}, {.id = 4}},
         0},
        {R"([{"id":3,"pinned":true,"group":{"nested":[{"id":"x"}]},"more":[1]}])",
         {{.id = 3,
           .otherMembers = Json::parse(R"({"pinned":true,"group":{"nested":[{"id":"x"}]},)"
                                       R"("more":[1]})")}},
         0},
        {R"([{"id":"3","id":7}])", {{.id = 7}}, 0},
        {R"([{"id":7,"id":"3"}])", {}, 1},
        {R"([{"id":5,"url":1,"url":"u"}])", {{.id = 5, .url = "u"}}, 0},
        {R"([{"id":5,"url":{"a":"b"}}])", {}, 1},
        {R"([{"id":-0.5},{"id":0}])", {{.id = 0}}, 1},
        {R"([{"id":1},{"id":[1]},{"id":2}])", {{.id = 1}, {.id = 2}}, 1},
        {R"([{"id":1},"tab",{"id":"3"},{"id":4}])", {{.id = 1}, {.id = 4}}, 2},
        {R"([{"id":9223372036854775807},{"id":18446744073709551615},{"id":1e300}])", {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = readStoredTabs(c.text);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->elements, c.tabs);
        EXPECT_EQ(read->skipped, c.skipped);
    }
    // What is kept comes back as it was read, after the members the browser writes itself.
    auto kept = readStoredTabs(R"([{"pinned":true,"id":3,"group":"g1"}])");
    ASSERT_TRUE(kept && kept->elements.size() == 1u);
    EXPECT_EQ(kept->elements.front().toJson().dump(),
              R"({"id":3,"url":"","title":"","pinned":true,"group":"g1"})");
    EXPECT_FALSE(readStoredTabs(R"({"id":1})"));
    EXPECT_FALSE(readStoredTabs(R"([{"id":1},{"id":)"));
}
