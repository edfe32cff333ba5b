/*
 * Checks the colour code against reference values. ColorScheme::light and dark, built from one
 * seed, are compared role by role with published hex colours, allowing one unit per channel. Hct
 * is checked on four points: converting a colour to hue, chroma and tone and solving back must
 * return it; a chroma beyond the gamut is reduced while tone and hue stay put; and tones 0 and 100
 * give exact black and white.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/material/cam16.h"
#include "shell/material/color_scheme.h"
#include "shell/material/hct.h"

using namespace quillfern::material;

namespace {

// Prints only the low 24 bits, so alpha is dropped, as uppercase "#RRGGBB". The eight bytes hold
// "#", six digits and the terminator.
std::string hex(Argb argb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", argb & 0xFFFFFFu);
    return text;
}

// Rounding in the published tables differs by a unit here and there.
::testing::AssertionResult closeTo(Argb actual, Argb expected) {
    // Red, green and blue are compared separately and alpha is ignored. A difference of one passes
    // and two fails, so 0x7D against 0x7E passes but against 0x7F fails, and the message shows
    // both colours.
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 1) {
            return ::testing::AssertionFailure() << hex(actual) << " is not " << hex(expected);
        }
    }
    return ::testing::AssertionSuccess();
}

// A pointer to a member lets one table pair each scheme field with its expected colour. The loops
// read the field with scheme.*role.member and report failures by role name.
struct Role {
    const char* name;
    Argb ColorScheme::*member;
    Argb expected;
};

}  // namespace

TEST(ColorScheme, LightRolesOfTheBaselineSeedMatchThePublishedScheme) {
    const auto scheme = ColorScheme::light(0xFF6750A4);
    const Role roles[] = {
        {"primary", &ColorScheme::primary, 0xFF6750A4},
        {"onPrimary", &ColorScheme::onPrimary, 0xFFFFFFFF},
        {"primaryContainer", &ColorScheme::primaryContainer, 0xFFEADDFF},
        {"onPrimaryContainer", &ColorScheme::onPrimaryContainer, 0xFF21005D},
        {"secondary", &ColorScheme::secondary, 0xFF625B71},
        {"tertiary", &ColorScheme::tertiary, 0xFF7D5260},
        // The design kit's baseline shows a hand-picked #B3261E here; the error palette (hue 25,
        // chroma 84) itself gives #BA1A1A at tone 40, as Material's own colour utilities do.
        {"error", &ColorScheme::error, 0xFFBA1A1A},
        // At this hue and tone no colour is inside the gamut: the nearest hue on its edge.
        {"surface", &ColorScheme::surface, 0xFFFFFBFE},
        {"onSurface", &ColorScheme::onSurface, 0xFF1C1B1F},
        {"outline", &ColorScheme::outline, 0xFF79747E},
    };
    for (const auto& role : roles) {
        EXPECT_TRUE(closeTo(scheme.*role.member, role.expected)) << role.name;
    }
}

TEST(ColorScheme, DarkRolesOfTheBaselineSeedMatchThePublishedScheme) {
    const auto scheme = ColorScheme::dark(0xFF6750A4);
    const Role roles[] = {
        {"primary", &ColorScheme::primary, 0xFFD0BCFF},
        {"onPrimary", &ColorScheme::onPrimary, 0xFF381E72},
        {"primaryContainer", &ColorScheme::primaryContainer, 0xFF4F378B},
        {"secondary", &ColorScheme::secondary, 0xFFCCC2DC},
        {"surface", &ColorScheme::surface, 0xFF1C1B1F},
        {"onSurface", &ColorScheme::onSurface, 0xFFE6E1E5},
    };
    for (const auto& role : roles) {
        EXPECT_TRUE(closeTo(scheme.*role.member, role.expected)) << role.name;
    }
}

// Each colour, the extremes included, goes from ARGB to hue, chroma and tone and back. The result
// must match the start within one unit per channel.
TEST(Hct, SolvingAColoursOwnHueChromaAndToneGivesItBack) {
    const Argb colours[] = {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFFFF0000, 0xFF00FF00,
                            0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF4B79AD,
                            0xFF92BCED, 0xFF6750A4, 0xFF123456, 0xFFFEDCBA, 0xFF010203};
    for (Argb colour : colours) {
        const auto hct = Hct::fromArgb(colour);
        EXPECT_TRUE(closeTo(Hct::solve(hct.hue, hct.chroma, hct.tone), colour)) << hex(colour);
    }
}

// Chroma 200 is far above what these hues and tones can hold. The solver must keep the tone within
// 0.5 and the hue within 2 degrees, giving up only chroma. The result must still be well above
// grey, with chroma over 10.
TEST(Hct, AChromaBeyondTheGamutGivesTheRequestedToneAndHueWithLessChroma) {
    struct Case {
        double hue;
        double tone;
    };
    const Case cases[] = {{27.0, 50.0}, {140.0, 90.0}, {282.0, 10.0}, {200.0, 70.0}, {330.0, 30.0}};
    for (const auto& c : cases) {
        const auto solved = Hct::fromArgb(Hct::solve(c.hue, 200.0, c.tone));
        EXPECT_NEAR(solved.tone, c.tone, 0.5) << c.hue;
        EXPECT_NEAR(solved.hue, c.hue, 2.0) << c.tone;
        EXPECT_LT(solved.chroma, 200.0);
        EXPECT_GT(solved.chroma, 10.0) << "the gamut allows far more colour than grey";
    }
}

// Compared exactly rather than with closeTo: at tone 0 and 100 the hue and chroma must make no
// difference at all.
TEST(Hct, ToneZeroAndHundredAreBlackAndWhiteWhateverTheChroma) {
    EXPECT_EQ(hex(Hct::solve(120.0, 80.0, 0.0)), "#000000");
    EXPECT_EQ(hex(Hct::solve(120.0, 80.0, 100.0)), "#FFFFFF");
}
