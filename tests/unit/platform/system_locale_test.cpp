/*
 * Tests SystemLocale's conversion of POSIX locale names into a language, a region and a tag joined
 * with a hyphen, and its reading of the locale from the environment.
 */
#include "platform/system_locale.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

using namespace quillfern;

namespace {

// The POSIX name given and the language, region and tag expected from it; an empty region means
// none.
struct LocaleCase {
    const char* posix;
    const char* language;
    const char* region;
    const char* tag;
};

}  // namespace

TEST(SystemLocale, ParsesPosixLocaleNamesIntoCurrentCodes) {
    // The codeset after "." and the modifier after "@" are dropped; "C", "POSIX" and the empty
    // name become "en" without a region; old language and region codes map to their current ones;
    // and case is normalised.
    const LocaleCase cases[] = {
        {"ja_JP.UTF-8", "ja", "JP", "ja-JP"},
        {"zh_TW", "zh", "TW", "zh-TW"},
        {"sr_RS@latin", "sr", "RS", "sr-RS"},
        {"de_DE.ISO-8859-1@euro", "de", "DE", "de-DE"},
        {"fr", "fr", "", "fr"},
        {"pt_BR.utf8", "pt", "BR", "pt-BR"},
        {"C", "en", "", "en"},
        {"C.UTF-8", "en", "", "en"},
        {"POSIX", "en", "", "en"},
        {"", "en", "", "en"},
        // deprecated language codes
        {"iw_IL.UTF-8", "he", "IL", "he-IL"},
        {"in_ID", "id", "ID", "id-ID"},
        {"ji_US", "yi", "US", "yi-US"},
        {"jw_ID", "jv", "ID", "jv-ID"},
        {"mo_MD", "ro", "MD", "ro-MD"},
        // deprecated region codes
        {"my_BU", "my", "MM", "my-MM"},
        {"de_DD", "de", "DE", "de-DE"},
        {"fr_FX", "fr", "FR", "fr-FR"},
        {"pt_TP", "pt", "TL", "pt-TL"},
        {"ar_YD", "ar", "YE", "ar-YE"},
        {"fr_ZR", "fr", "CD", "fr-CD"},
        // case as written by hand
        {"EN_us", "en", "US", "en-US"},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(std::string("locale \"") + expected.posix + "\"");
        const auto locale = SystemLocale::fromPosix(expected.posix);
        EXPECT_EQ(locale.language, expected.language);
        EXPECT_EQ(locale.region, expected.region);
        EXPECT_EQ(locale.tag(), expected.tag);
    }
}

// LANGUAGE is emptied so that LC_ALL decides; both variables stay set in the process for any tests
// that run after this one.
TEST(SystemLocale, FollowsTheEnvironment) {
    g_setenv("LANGUAGE", "", TRUE);
    g_setenv("LC_ALL", "iw_IL.UTF-8", TRUE);
    EXPECT_EQ(SystemLocale::current().tag(), "he-IL");
}
