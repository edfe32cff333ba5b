#include "content/download_file_names.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace quillfern {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// A name of 255 bytes in three-byte characters: every name made from it fits, stays valid
// UTF-8 and keeps what tells it apart (the number, the extension, ".part").
TEST(DownloadFileNames, FitTheLongestLegalNameWithoutCuttingACharacter) {
    const std::string kanji = repeated("漢", 83) + ".txt";  // 249 + 4 bytes
    const std::string longest = kanji + "xx";               // an extension of its own: ".txtxx"
    ASSERT_EQ(longest.size(), 255u);
    const struct {
        std::string made;
        std::string start;
        std::string end;
    } cases[] = {
        {partFileName("report.pdf", 0), ".report.pdf", ".report.pdf.part"},
        {partFileName("report.pdf", 2), ".report.pdf", ".report.pdf-2.part"},
        {partFileName(longest, 0), ".漢漢", "漢.part"},
        {partFileName(longest, 12), ".漢漢", "漢-12.part"},
        {numberedFileName("report.pdf", 0), "report.pdf", "report.pdf"},
        {numberedFileName("report.pdf", 3), "3-report.pdf", "3-report.pdf"},
        {numberedFileName(longest, 0), longest, longest},
        {numberedFileName(longest, 1), "1-漢漢", "漢.txtxx"},
        {numberedFileName(std::string(300, 'a'), 0), "aaa", "aaa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        EXPECT_LE(c.made.size(), 255u);
        EXPECT_TRUE(g_utf8_validate(c.made.data(), static_cast<gssize>(c.made.size()), nullptr));
        EXPECT_TRUE(c.made.starts_with(c.start));
        EXPECT_TRUE(c.made.ends_with(c.end));
    }
    EXPECT_EQ(numberedFileName(std::string(300, 'a'), 0), std::string(255, 'a'));
    // Each number gives a name of its own.
    EXPECT_NE(numberedFileName(longest, 1), numberedFileName(longest, 2));
    EXPECT_NE(partFileName(longest, 1), partFileName(longest, 2));
}

}  // namespace
}  // namespace quillfern
