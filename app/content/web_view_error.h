#pragma once

#include <stdexcept>
#include <string>

namespace quillfern {

// A web view operation (running a script, making a PDF) that the engine reported as failed.
class WebViewError : public std::runtime_error {
  public:
    explicit WebViewError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace quillfern
