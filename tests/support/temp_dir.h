#pragma once

#include <filesystem>

namespace quillfern::test {

// A fresh directory under the system's temporary folder, removed with everything in it when
// the object goes away. Each test takes its own, so no test sees another's leftovers.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

}  // namespace quillfern::test
