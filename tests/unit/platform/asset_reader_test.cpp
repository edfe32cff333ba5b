/*
 * Checks that readAsset gives the exact bytes of the source tree's file, whether or not the name
 * starts with "assets/". It also checks that readAsset throws MissingAsset for an absent name and
 * for an empty one.
 */
#include "platform/asset_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace quillfern;

TEST(AssetReader, GivesTheBytesOfTheFileInTheSourceTree) {
    std::ifstream source(QUILLFERN_SOURCE_DIR "/assets/localizations.json", std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(source),
                               std::istreambuf_iterator<char>()};
    // An unreadable source file would make the comparisons below pass trivially.
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(readAsset("assets/localizations.json") == expected);
    EXPECT_TRUE(readAsset("localizations.json") == expected);
}

TEST(AssetReader, ThrowsForAnAssetThatIsNotThere) {
    EXPECT_THROW(readAsset("assets/missing.json"), MissingAsset);
    EXPECT_THROW(readAsset(""), MissingAsset);
}
