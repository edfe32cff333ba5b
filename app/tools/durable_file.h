#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

namespace quillfern {

// Creates or replaces the file at `path` with `bytes` and flushes it to the disk before
// returning, so that a file named to the user is really there. Blocks: call it off the main
// loop. Throws std::system_error on failure, after deleting what it wrote: a file is there
// whole or not at all.
void writeFileDurably(const std::filesystem::path& path, std::span<const std::byte> bytes);

}  // namespace quillfern
