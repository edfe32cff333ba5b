/*
 * Builds a profile's data and cache paths, either from the XDG user folders or from one directory:
 * "a/../b" run from /home/u gives data /home/u/b and cache /home/u/b/cache.
 */
#include "platform/profile_paths.h"

#include <glib.h>

namespace quillfern {
namespace {

constexpr const char* kApplicationFolder = "quillfern";

}  // namespace

ProfilePaths ProfilePaths::standard() {
    return {std::filesystem::path(g_get_user_data_dir()) / kApplicationFolder,
            std::filesystem::path(g_get_user_cache_dir()) / kApplicationFolder};
}

ProfilePaths ProfilePaths::inDirectory(const std::filesystem::path& directory) {
    const auto root = std::filesystem::absolute(directory).lexically_normal();
    return {root, root / "cache"};
}

}  // namespace quillfern
