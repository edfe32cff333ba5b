#include "account/lone_surrogates.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/account_answer.h"

namespace quillfern {
namespace {

// JSON texts as a peer may send them, and the string they must read as.
TEST(LoneSurrogates, UnpairedEscapesReadAsTheReplacementCharacter) {
    struct Case {
        const char* json;
        const char* text;
    };
    // In the third case the first high surrogate is followed by another high one, so only it is
    // replaced; the second pairs with the low surrogate after it.
    const Case cases[] = {
        {R"("cut at 300 units \ud83d")", "cut at 300 units \uFFFD"},
        {R"("\ude00 low first")", "\uFFFD low first"},
        {R"("\ud83d\ud83d\ude00")", "\uFFFD\U0001F600"},
        {R"("\uD83D\uDE00 pair kept")", "\U0001F600 pair kept"},
        {R"("\\ud83d is text")", "\\ud83d is text"},
        {R"("\u00e9\n\"\ud83d")", "\u00e9\n\"\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto read = nlohmann::ordered_json::parse(replaceLoneSurrogateEscapes(c.json));
        EXPECT_EQ(read.get<std::string>(), c.text);
    }
}

TEST(LoneSurrogates, AnAnswerHoldingOneIsReadWhole) {
    AccountAnswer answer(200);
    answer.append(R"({"ok":true,"changes":[{"title":"\ud83d"}],"cursor":3})");
    const auto result = answer.result();
    EXPECT_EQ(result["changes"][0]["title"], "\uFFFD");
    EXPECT_EQ(result["cursor"], 3);
}

}  // namespace
}  // namespace quillfern
