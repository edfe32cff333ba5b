/*
 * Checks where ProfilePaths puts a profile's data, cache and preference file: the standard profile
 * uses a "quillfern" folder under the user's XDG data and cache directories, while a profile given
 * as a directory keeps everything inside it, with the cache in its "cache" subfolder.
 */
#include "platform/profile_paths.h"

#include <glib.h>
#include <gtest/gtest.h>

using namespace quillfern;

TEST(ProfilePaths, StandardProfileFollowsTheXdgBaseDirectories) {
    const auto paths = ProfilePaths::standard();
    EXPECT_EQ(paths.data, std::filesystem::path(g_get_user_data_dir()) / "quillfern");
    EXPECT_EQ(paths.cache, std::filesystem::path(g_get_user_cache_dir()) / "quillfern");
    EXPECT_EQ(paths.preferenceFile(),
              std::filesystem::path(g_get_user_data_dir()) / "quillfern" / "prefs.sqlite3");
}

TEST(ProfilePaths, AProfileDirectoryHoldsEverything) {
    struct Case {
        const char* given;
        std::filesystem::path data;
    };
    const auto here = std::filesystem::current_path();
    // The given path is made absolute against the current directory and its "." and ".." parts are
    // resolved, but a trailing separator stays, so the second case does not compare equal to the
    // first.
    const Case cases[] = {
        {"/srv/profiles/work", "/srv/profiles/work"},
        {"/srv/profiles/work/", "/srv/profiles/work/"},
        {"/srv/profiles/./a/../work", "/srv/profiles/work"},
        {"relative/profile", here / "relative/profile"},
    };
    for (const auto& [given, data] : cases) {
        SCOPED_TRACE(given);
        const auto paths = ProfilePaths::inDirectory(given);
        EXPECT_EQ(paths.data, data);
        EXPECT_EQ(paths.cache, data / "cache");
        EXPECT_EQ(paths.preferenceFile(), data / "prefs.sqlite3");
    }
}
