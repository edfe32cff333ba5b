#pragma once

#include <stdexcept>
#include <string>

namespace quillfern {

// A download that did not arrive whole: a refused status, a failed connection, a failed write.
class DownloadError : public std::runtime_error {
  public:
    explicit DownloadError(const std::string& what = "Download failed")
        : std::runtime_error(what) {}
};

}  // namespace quillfern
