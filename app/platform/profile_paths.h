#pragma once

#include <filesystem>

namespace quillfern {

// Where one profile keeps its files: the data folder (preferences, content-filter store) and
// the cache folder. Nothing is created here.
struct ProfilePaths {
    std::filesystem::path data;
    std::filesystem::path cache;

    std::filesystem::path preferenceFile() const { return data / "prefs.sqlite3"; }

    // The user's default profile: `$XDG_DATA_HOME/quillfern` and `$XDG_CACHE_HOME/quillfern`.
    static ProfilePaths standard();
    // A profile of its own (`--profile DIR`): everything under `directory`, the data in it and
    // the cache in its "cache" subfolder. A relative directory is taken from the current one,
    // so the paths stay the same if the process changes its working directory.
    static ProfilePaths inDirectory(const std::filesystem::path& directory);
};

}  // namespace quillfern
