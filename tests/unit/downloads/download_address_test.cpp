/*
 * Exercises DownloadAddress::parse, which accepts http and https addresses in any letter case and
 * refuses all others, along with the two names it derives. fileName is what the browser saves
 * under and displayName is what is suggested to the host. The cases cover empty or dot-only paths
 * falling back to "download", percent-decoding, letters of other scripts, invalid bytes, and
 * encoded separators or dot segments that must stay inside the folder.
 */
#include "content/download_address.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

TEST(DownloadAddress, RefusesWhatIsNotAnHttpAddress) {
    for (const char* text :
         {"", "not an address", "ftp://example.com/file.txt", "data:text/plain,hello",
          "blob:https://example.com/1234", "file:///etc/passwd", "javascript:alert(1)",
          "/relative/file.txt", "https://example.com/bad%zzescape"}) {
        // Even an https address is refused when it holds an invalid percent escape such as "%zz".
        EXPECT_FALSE(DownloadAddress::parse(text)) << text;
    }
    for (const char* text :
         {"http://example.com/a", "https://example.com", "HTTPS://EXAMPLE.COM/A"}) {
        EXPECT_TRUE(DownloadAddress::parse(text)) << text;
    }
}

// One address, the name the browser saves under, and the name suggested to the host.
struct NameCase {
    const char* address;
    const char* fileName;
    const char* displayName;
};

class DownloadNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DownloadNames, FollowTheRules) {
    const auto& c = GetParam();
    auto address = DownloadAddress::parse(c.address);
    ASSERT_TRUE(address) << c.address;
    EXPECT_EQ(address->fileName(), c.fileName) << c.address;
    EXPECT_EQ(address->displayName(), c.displayName) << c.address;
}

// Traced cases: "%20" decodes to a space, which the display name keeps and the file name turns
// into "_". Leading dots are dropped from the file name only. Query and fragment are ignored.
// Literal "../" segments are resolved before the last segment is taken. Encoded "/" and "\" become
// "_" in both names. %00 and the invalid %FF show as U+FFFD in the display name and as "_" in the
// file name.
INSTANTIATE_TEST_SUITE_P(
    AddressCases, DownloadNames,
    ::testing::Values(
        NameCase{"https://example.com/files/report.pdf", "report.pdf", "report.pdf"},
        NameCase{"https://example.com/files/", "download", "download"},
        NameCase{"https://example.com", "download", "download"},
        NameCase{"https://example.com/", "download", "download"},
        NameCase{"https://example.com/files/...", "download", "..."},
        NameCase{"https://example.com/a%20b.pdf", "a_b.pdf", "a b.pdf"},
        NameCase{"https://example.com/.hidden.txt", "hidden.txt", ".hidden.txt"},
        NameCase{"https://example.com/file.txt?name=x.exe#part", "file.txt", "file.txt"},
        NameCase{"https://example.com/Report_2024-v1.tar.gz", "Report_2024-v1.tar.gz",
                 "Report_2024-v1.tar.gz"},
        // Letters of other scripts: one "_" per UTF-16 unit, so an emoji becomes two.
        NameCase{"https://example.com/%E6%BC%A2%E5%AD%97.txt", "__.txt", "漢字.txt"},
        NameCase{"https://example.com/%F0%9F%98%80.png", "__.png", "😀.png"},
        NameCase{"https://example.com/caf%C3%A9", "caf_", "café"},
        // Whatever the address says, the saved name has no way out of the folder.
        NameCase{"https://example.com/..%2F..%2Fetc%2Fpasswd", "_.._etc_passwd",
                 ".._.._etc_passwd"},
        NameCase{"https://example.com/%2Fetc%2Fpasswd", "_etc_passwd", "_etc_passwd"},
        NameCase{"https://example.com/..%5C..%5Cwin.ini", "_.._win.ini", ".._.._win.ini"},
        NameCase{"https://example.com/a/../../b.txt", "b.txt", "b.txt"},
        NameCase{"https://example.com/..", "download", "download"},
        NameCase{"https://example.com/%2E%2E", "download", "download"},
        NameCase{"https://example.com/evil%00.txt", "evil_.txt", "evil\xEF\xBF\xBD.txt"},
        NameCase{"https://example.com/%FF.bin", "_.bin", "\xEF\xBF\xBD.bin"}));

}  // namespace
}  // namespace quillfern
