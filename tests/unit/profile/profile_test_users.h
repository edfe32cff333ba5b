#pragma once

#include "support/account_test_service.h"

namespace quillfern::test {

// The accounts the profile tests sign in with: "ada" (password "secret") and "grace" (password
// "secret", second factor "123456").
inline void addProfileTestUsers(AccountTestService& service) {
    service.addUser({.username = "ada", .password = "secret", .emailMasked = "a***@example.org"});
    service.addUser({.username = "grace",
                     .password = "secret",
                     .emailMasked = "g***@example.org",
                     .otpCode = "123456"});
}

}  // namespace quillfern::test
