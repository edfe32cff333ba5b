/*
 * Finds text in files on disk. filesHolding walks a directory tree recursively, reads each regular
 * file whole through contentsOf, and keeps the paths whose bytes contain the needle.
 */
#include "support/file_search.h"

#include <fstream>
#include <iterator>

namespace quillfern::test {

std::string contentsOf(const std::filesystem::path& file) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::filesystem::path> filesHolding(const std::filesystem::path& dir,
                                                const std::string& needle) {
    std::vector<std::filesystem::path> found;
    if (!std::filesystem::exists(dir)) {
        return found;
    }
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir)) {
        if (item.is_regular_file() && contentsOf(item.path()).find(needle) != std::string::npos) {
            found.push_back(item.path());
        }
    }
    return found;
}

}  // namespace quillfern::test
