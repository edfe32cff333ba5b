/*
 * Checks that printFileName turns a page title into a file name. It trims surrounding spaces and
 * leading or trailing dots, turns slashes, tabs and line breaks into spaces, keeps other Unicode
 * text as it is, and cuts the result at one hundred UTF-16 units without splitting a character.
 */
#include "core/print_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace quillfern {
namespace {

TEST(PrintFileName, IsThePagesTitleAsAFileMayBeNamed) {
    const struct {
        const char* title;
        const char* name;
    } cases[] = {
        {"Titled Page", "Titled Page"},
        {"os — Miscellaneous operating system interfaces",
         "os — Miscellaneous operating system interfaces"},
        {"AC/DC: live", "AC DC: live"},
        {"  tabs\tand\nlines  ", "tabs and lines"},
        {".hidden", "hidden"},
        {"...", ""},
        {"", ""},
        {"trailing. ", "trailing"},
        {"日本語のページ", "日本語のページ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printFileName(c.title), c.name) << c.title;
    }
}

TEST(PrintFileName, IsCutAtOneHundredCharactersNeverInsideOne) {
    std::string title;
    for (int i = 0; i < 60; ++i) {
        title += "😀";  // two UTF-16 units each
    }
    const std::string name = printFileName(title);
    // Sixty emoji are 120 UTF-16 units, so the cut keeps 50 of them, exactly 100 units, each as a
    // whole UTF-8 sequence.
    EXPECT_EQ(name.size(), 50u * std::string("😀").size());
    EXPECT_EQ(printFileName(std::string(150, 'a')), std::string(100, 'a'));
}

}  // namespace
}  // namespace quillfern
