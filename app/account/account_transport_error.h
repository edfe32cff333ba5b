#pragma once

#include <stdexcept>
#include <string>

namespace quillfern {

// The HTTP client's own failure: the service was never heard from, or stopped answering.
// Kept apart from BrowserAccountError because callers treat it differently (start-up ignores
// it, the profile page shows it as "account_unavailable").
class AccountTransportError : public std::runtime_error {
  public:
    enum class Kind { connection, tls, timeout };

    AccountTransportError(Kind kind, const std::string& message)
        : std::runtime_error(message), _kind(kind) {}

    Kind kind() const { return _kind; }

  private:
    Kind _kind;
};

}  // namespace quillfern
