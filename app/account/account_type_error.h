#pragma once

#include <stdexcept>
#include <string>

namespace quillfern {

// The service answered successfully but a member the client relies on has the wrong JSON type
// (a "devices" or "changes" that is not an array, a "challenge_id" that is not text).
class AccountTypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace quillfern
