/*
 * Throttles guessing with failure rows in the store, under one scope per user name and one per
 * address. A caller runs check before verifying, then fail on a wrong answer or succeed on a right
 * one.
 */
#include "service/sign_in_throttle.h"

#include "protocol/api_error.h"
#include "service/service_limits.h"

namespace quillfern::server {

SignInThrottle::SignInThrottle(AccountStore& store, std::string username, std::string address,
                               std::int64_t now)
    : _store(store),
      _accountScope("account:" + std::move(username)),
      _addressScope("address:" + std::move(address)),
      _now(now) {}

void SignInThrottle::check() const {
    // The window trails the given time: with a 15-minute window (900,000 ms), a check at now =
    // 1,000,000 counts failures at or after 100,000.
    const std::int64_t since = _now - ServiceLimits::throttleWindow;
    if (_store.failuresSince(_accountScope, since) >= ServiceLimits::failuresPerAccount ||
        _store.failuresSince(_addressScope, since) >= ServiceLimits::failuresPerAddress) {
        throw ApiError(429, "too_many_attempts");
    }
}

void SignInThrottle::fail() const {
    _store.recordFailure(_accountScope, _now);
    _store.recordFailure(_addressScope, _now);
}

void SignInThrottle::succeed() const {
    // Only the account scope is cleared, so failures counted against the address stay until they
    // leave the window.
    _store.clearFailures(_accountScope);
}

}  // namespace quillfern::server
