#pragma once

#include <stdexcept>
#include <string>

namespace quillfern {

// The one refusal type of the account client and the sync engine: a machine code shown to the
// user unchanged, and the HTTP status that caused it (a fixed value for the client's own).
class BrowserAccountError : public std::runtime_error {
  public:
    BrowserAccountError(std::string code, int status)
        : std::runtime_error(code + " (" + std::to_string(status) + ")"),
          _code(std::move(code)),
          _status(status) {}

    const std::string& code() const { return _code; }
    int status() const { return _status; }

  private:
    std::string _code;
    int _status;
};

}  // namespace quillfern
