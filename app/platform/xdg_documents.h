#pragma once

#include <filesystem>

#include "platform/documents.h"

namespace quillfern {

// The documents folder: the XDG documents directory, or `$HOME/Documents` when none is
// configured; or a folder of the caller's choice (tests, separate profiles).
class XdgDocuments final : public Documents {
  public:
    XdgDocuments();
    explicit XdgDocuments(std::filesystem::path folder) : _folder(std::move(folder)) {}

    // Creates the folder off the main loop when it does not exist yet.
    Task<std::filesystem::path> folder() override;

  private:
    std::filesystem::path _folder;
};

}  // namespace quillfern
