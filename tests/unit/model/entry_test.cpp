/*
 * Checks that a copied Entry shares its key-value members with the original only until either side
 * calls set, that equality compares content and not sharing, and that fromMembers gives the same
 * members as calling set for each pair in order.
 */
#include "model/entry.h"

#include <gtest/gtest.h>

using namespace quillfern;

TEST(Entry, ACopySharesItsMembersOnlyUntilEitherIsChanged) {
    Entry original{{"title", "A"}, {"url", "u"}};
    Entry copy = original;
    copy.set("title", "B");
    original.set("url", "v");
    // Each write lands only on the entry it was made on, so neither entry sees the other's change.
    EXPECT_EQ(original.members(), (Entry::Members{{"title", "A"}, {"url", "v"}}));
    EXPECT_EQ(copy.members(), (Entry::Members{{"title", "B"}, {"url", "u"}}));
    EXPECT_NE(original, copy);

    // Equal by content, whether or not the members are shared.
    copy.set("title", "A");
    copy.set("url", "v");
    EXPECT_EQ(original, copy);
    EXPECT_EQ(Entry(), Entry{});
    // A key with an empty value still counts, so this entry differs from an empty one.
    EXPECT_NE(Entry(), (Entry{{"title", ""}}));
}

TEST(Entry, FromMembersBuildsWhatSettingThemOneByOneBuilds) {
    // The cases repeat keys and use an empty key, so fromMembers must handle repeats exactly as
    // successive set calls do, whatever set does with them.
    const Entry::Members cases[] = {
        {},
        {{"title", "A"}, {"url", "u"}},
        {{"a", "1"}, {"b", "2"}, {"a", "3"}},
        {{"a", "1"}, {"a", "2"}, {"b", "3"}, {"b", "4"}, {"c", "5"}, {"a", "6"}},
        {{"", ""}, {"", "x"}},
    };
    for (const Entry::Members& members : cases) {
        Entry oneByOne;
        for (const auto& [key, value] : members) {
            oneByOne.set(key, value);
        }
        Entry built = Entry::fromMembers(members);
        EXPECT_EQ(built.members(), oneByOne.members());
        // Built entries share and copy on change like any other.
        Entry copy = built;
        // Only a non-empty entry is expected to share with its copy; for the empty case
        // sharesMembersWith must be false.
        EXPECT_EQ(copy.sharesMembersWith(built), !members.empty());
        copy.set("new", "v");
        EXPECT_FALSE(copy.sharesMembersWith(built));
        EXPECT_EQ(built.members(), oneByOne.members());
    }
}
