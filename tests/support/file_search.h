#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillfern::test {

// The whole file, as bytes.
std::string contentsOf(const std::filesystem::path& file);

// Each regular file under `dir` that holds `needle`, byte for byte; none when `dir` is missing.
std::vector<std::filesystem::path> filesHolding(const std::filesystem::path& dir,
                                                const std::string& needle);

}  // namespace quillfern::test
