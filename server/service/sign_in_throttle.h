#pragma once

#include <string>

#include "storage/account_store.h"

namespace quillfern::server {

// Slows password and code guessing: after too many failures in the window, for one account or
// from one address, sign-in is refused (429 "too_many_attempts") before any check is made,
// until the oldest failures leave the window. Counts live in the store, so every process of
// one database sees them.
class SignInThrottle {
  public:
    SignInThrottle(AccountStore& store, std::string username, std::string address,
                   std::int64_t now);
    void check() const;  // throws ApiError 429
    void fail() const;
    void succeed() const;  // a correct sign-in forgets the account's failures

  private:
    AccountStore& _store;
    std::string _accountScope;
    std::string _addressScope;
    std::int64_t _now;
};

}  // namespace quillfern::server
