#include "model/entry.h"

#include <gtest/gtest.h>

using namespace quillfern;

TEST(Entry, ACopySharesItsMembersOnlyUntilEitherIsChanged) {
    Entry original{{"title", "A"}, {"url", "u"}};
    Entry copy = original;
    copy.set("title", "B");
    original.set("url", "v");
    EXPECT_EQ(original.members(), (Entry::Members{{"title", "A"}, {"url", "v"}}));
    EXPECT_EQ(copy.members(), (Entry::Members{{"title", "B"}, {"url", "u"}}));
    EXPECT_NE(original, copy);

    // Equal by content, whether or not the members are shared.
    copy.set("title", "A");
    copy.set("url", "v");
    EXPECT_EQ(original, copy);
    EXPECT_EQ(Entry(), Entry{});
    EXPECT_NE(Entry(), (Entry{{"title", ""}}));
}
