#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quillfern {

// An origin that cannot name an account service, with the reason in words a user can act on.
class AccountOriginError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The account service the browser was built for.
std::string defaultAccountOrigin();

// An account service origin as a user writes it: "https://" and a host with an optional port,
// nothing else (a final "/" is allowed). Gives it in normal form: scheme and host in lower
// case, port 443 left out, no final "/". Throws AccountOriginError for anything else, since a
// session token must never go to a plain-text or ambiguous address.
std::string normalizedAccountOrigin(std::string_view text);

}  // namespace quillfern
