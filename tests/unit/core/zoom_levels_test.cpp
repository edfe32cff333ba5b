/*
 * Exercises ZoomLevels, which steps between fixed zoom levels from 0.3 to 3.0 and keeps per-host
 * levels. Private tabs keep their own levels apart, and only normal levels away from 1.0 go into
 * the stored JSON, which fromJson reads back. hostOf takes the lowercased host, without port, from
 * an address.
 */
#include "core/zoom_levels.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

TEST(ZoomLevels, StepsRunFromThirtyToThreeHundredPercent) {
    struct Case {
        double from;
        double in;
        double out;
    };
    // At the ends, stepping out of 0.3 and stepping in at 3.0 stay put. 1.1001 steps out to 1.0,
    // not to 1.1, and in to 1.2.
    const Case cases[] = {
        {1.0, 1.1, 0.9},
        {0.3, 0.5, 0.3},
        {3.0, 3.0, 2.4},
        // A level between steps (stored by an older version, say) goes to the neighbours.
        {1.25, 1.33, 1.2},
        {1.1001, 1.2, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_DOUBLE_EQ(ZoomLevels::stepIn(c.from), c.in);
        EXPECT_DOUBLE_EQ(ZoomLevels::stepOut(c.from), c.out);
    }
    // The percent is rounded from the level, so 0.67 gives 67 and not 66.
    EXPECT_EQ(ZoomLevels::percent(0.67), 67);
    EXPECT_EQ(ZoomLevels::percent(1.33), 133);
}

TEST(ZoomLevels, PrivateTabsStartFromTheStoredLevelsAndKeepTheirOwnApart) {
    ZoomLevels levels;
    levels.set("example.org", false, 1.5);
    levels.set("wiki.example", false, 1.2);
    levels.set("secret.example", true, 2.0);
    levels.set("example.org", true, 0.8);
    levels.set("wiki.example", true, 1.0);
    EXPECT_DOUBLE_EQ(levels.levelFor("example.org", false), 1.5);
    EXPECT_DOUBLE_EQ(levels.levelFor("example.org", true), 0.8);
    EXPECT_DOUBLE_EQ(levels.levelFor("wiki.example", true), 1.0) << "a private reset holds";
    EXPECT_DOUBLE_EQ(levels.levelFor("wiki.example", false), 1.2);
    EXPECT_DOUBLE_EQ(levels.levelFor("secret.example", false), 1.0);
    EXPECT_EQ(levels.toJson(), R"({"example.org":1.5,"wiki.example":1.2})");
    levels.set("other.example", false, 1.1);
    EXPECT_DOUBLE_EQ(levels.levelFor("other.example", true), 1.1);
    levels.set("example.org", false, 1.0);
    levels.set("wiki.example", false, 1.0);
    levels.set("other.example", false, 1.0);
    EXPECT_EQ(levels.toJson(), "{}");
}

// A text value, an out-of-range 9 and an empty host are each dropped, while 0.3, the lowest step,
// is kept; unreadable or non-object text gives an empty set.
TEST(ZoomLevels, StoredFormIsReadBackAndBadInputLosesOnlyItself) {
    auto levels = ZoomLevels::fromJson(
        R"({"a.example":1.2,"b.example":"big","c.example":9,"d.example":0.3,"":2})");
    EXPECT_DOUBLE_EQ(levels.levelFor("a.example", false), 1.2);
    EXPECT_DOUBLE_EQ(levels.levelFor("b.example", false), 1.0);
    EXPECT_DOUBLE_EQ(levels.levelFor("c.example", false), 1.0);
    EXPECT_DOUBLE_EQ(levels.levelFor("d.example", false), 0.3);
    EXPECT_EQ(levels.toJson(), R"({"a.example":1.2,"d.example":0.3})");
    for (const char* broken : {"", "[1]", "{", "null", "\"x\""}) {
        EXPECT_EQ(ZoomLevels::fromJson(broken).toJson(), "{}") << broken;
    }
}

// Uppercase letters are lowered and the port is dropped; text that is not an address gives an
// empty host.
TEST(ZoomLevels, HostOfAnAddress) {
    EXPECT_EQ(ZoomLevels::hostOf("https://Example.ORG:8443/a?b"), "example.org");
    EXPECT_EQ(ZoomLevels::hostOf("http://127.0.0.1:4000/"), "127.0.0.1");
    EXPECT_EQ(ZoomLevels::hostOf("not an address"), "");
    EXPECT_EQ(ZoomLevels::hostOf(""), "");
}

}  // namespace
}  // namespace quillfern
