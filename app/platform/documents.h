#pragma once

#include <filesystem>

#include "async/task.h"

namespace quillfern {

// The user's documents folder, where downloads and saved PDF files go.
class Documents {
public:
    virtual ~Documents() = default;
    // Creates the folder when it does not exist yet; throws std::runtime_error when it cannot.
    virtual Task<std::filesystem::path> folder() = 0;
};

}  // namespace quillfern
