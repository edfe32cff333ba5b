#pragma once

#include <stdexcept>
#include <string>

namespace quillfern::server {

// A refusal of the API: the HTTP status and the "error" code (lower-case letters and "_", at
// most 64, as clients check).
class ApiError : public std::runtime_error {
  public:
    ApiError(int status, std::string code)
        : std::runtime_error(code), _status(status), _code(std::move(code)) {}
    int status() const { return _status; }
    const std::string& code() const { return _code; }

  private:
    int _status;
    std::string _code;
};

}  // namespace quillfern::server
