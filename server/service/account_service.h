#pragma once

#include <optional>
#include <string>

#include "protocol/json_body.h"
#include "storage/account_store.h"
#include "support/clock.h"
#include "support/password_hasher.h"

namespace quillfern::server {

// The account endpoints' logic, over one store connection per call. Answers are the JSON
// members besides "ok"; refusals are ApiError.
class AccountService {
  public:
    AccountService(const Clock& clock, const PasswordHasher& hasher, std::string origin);

    Json login(AccountStore& store, const Json& body, const std::string& address) const;
    Json completeLogin(AccountStore& store, const Json& body, const std::string& address) const;

    // The device of a bearer token, or ApiError (401, "authentication_required").
    Device authenticate(AccountStore& store, const std::string& token) const;
    Json profile(AccountStore& store, const Device& caller) const;
    void logout(AccountStore& store, const std::string& token) const;
    Json devices(AccountStore& store, const Device& caller) const;
    Json ticket(AccountStore& store, const Device& caller, const Json& body) const;

    // Account life outside the API: the command line and the web pages.
    std::int64_t createAccount(AccountStore& store, const std::string& username,
                               const std::string& password, const std::string& email) const;
    // The account of a sign-in's name and password, or none. An unknown name costs the same
    // verification as a wrong password and is counted as a failure alike, so neither the time
    // nor the throttle tells which names exist. Throws ApiError 429 when throttled.
    std::optional<Account> checkCredentials(AccountStore& store, const std::string& typedName,
                                            const std::string& password,
                                            const std::string& address) const;
    // After a complete sign-in: the account's failures are forgotten.
    void forgetFailures(AccountStore& store, const Account& account) const;
    // Checks the password of an account (for pages that ask for it again); throttled alike.
    bool checkPassword(AccountStore& store, const Account& account, const std::string& password,
                       const std::string& address) const;
    // Checks a second-factor code of an account that has one; a code works once. Throttled.
    bool checkCode(AccountStore& store, const Account& account, const std::string& code,
                   const std::string& address) const;
    std::string hashPassword(const std::string& password) const;

    const std::string& origin() const { return _origin; }
    // Only before the service answers its first request.
    void setOrigin(std::string origin) { _origin = std::move(origin); }
    const Clock& clock() const { return _clock; }

  private:
    Json signIn(AccountStore& store, const Account& account, const std::string& platform,
                const std::string& clientContext) const;

    const Clock& _clock;
    const PasswordHasher& _hasher;
    std::string _origin;
};

// What a client calls itself: kept short and plain, since the device list shows it.
std::string clientLabel(const std::string* given, std::size_t maxLength);

}  // namespace quillfern::server
