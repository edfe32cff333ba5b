/*
 * Implements the account operations behind the API: password and one-time-code sign-in, sessions,
 * device lists, web tickets and account creation. Tokens handed to clients (challenge, session and
 * ticket) are random, and only their sha256Hex form reaches the store, so every lookup hashes the
 * presented token first. Each password or code check runs through a SignInThrottle keyed by
 * account name and client address: check before the work, fail on a miss, succeed to clear the
 * count. A sign-in with TOTP takes two calls: login stores a challenge, and completeLogin consumes
 * it before signIn issues the session.
 */
#include "service/account_service.h"

#include <regex>

#include "protocol/api_error.h"
#include "service/service_limits.h"
#include "service/sign_in_throttle.h"
#include "service/usernames.h"
#include "support/secrets.h"
#include "support/totp.h"

namespace quillfern::server {
namespace {

const std::string& requiredText(const Json& body, const char* name) {
    // An absent member and a JSON null both end as 400.
    const std::string* value = textMember(body, name);
    if (value == nullptr) {
        throw ApiError(400, "invalid_request");
    }
    return *value;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    // Example: "  ab \n" has its first kept character at 2 and its last at 3, giving substr(2, 2)
    // = "ab"; an all-whitespace text gives "".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string clientLabel(const std::string* given, std::size_t maxLength) {
    static const std::regex plain("^[A-Za-z0-9_.-]+$");
    if (given == nullptr || given->empty() || given->size() > maxLength ||
        !std::regex_match(*given, plain)) {
        // Absent, empty, overlong or unusual labels all collapse to "unknown" instead of failing
        // the request.
        return "unknown";
    }
    return *given;
}

AccountService::AccountService(const Clock& clock, const PasswordHasher& hasher, std::string origin)
    : _clock(clock), _hasher(hasher), _origin(std::move(origin)) {}

Json AccountService::login(AccountStore& store, const Json& body,
                           const std::string& address) const {
    const std::string& username = requiredText(body, "username");
    const std::string& password = requiredText(body, "password");
    const std::string platform = clientLabel(textMember(body, "client_platform"), 32);
    const std::string context = clientLabel(textMember(body, "client_context"), 64);
    // An empty name or password is refused as 400 before any throttle or hashing work, unlike the
    // 401 for wrong credentials.
    if (canonicalUsername(username).empty() || password.empty()) {
        throw ApiError(400, "invalid_credentials");
    }
    const auto account = checkCredentials(store, username, password, address);
    if (!account) {
        throw ApiError(401, "invalid_credentials");
    }
    if (account->totpSecret) {
        const std::string challenge = randomToken("qfc_");
        // The challenge starts with zero failures and keeps the client labels, so completeLogin
        // can pass them to signIn.
        store.createChallenge(sha256Hex(challenge), {account->id, platform, context, 0},
                              _clock.nowMs() + ServiceLimits::challengeLifetime);
        return {{"status", "mfa_required"}, {"challenge_id", challenge}};
    }
    // Only the path without TOTP clears failures here; the TOTP path clears them in checkCode.
    forgetFailures(store, *account);
    return signIn(store, *account, platform, context);
}

std::optional<Account> AccountService::checkCredentials(AccountStore& store,
                                                        const std::string& typedName,
                                                        const std::string& password,
                                                        const std::string& address) const {
    // A name that no account can have (too long, other characters) is counted under one shared
    // name, so a throttle row never holds more than a user name's 32 characters.
    const auto name = newUsername(typedName);
    // check runs before any hashing, so a throttled caller costs no verification.
    SignInThrottle throttle(store, name.value_or("*"), address, _clock.nowMs());
    throttle.check();
    // When the typed name cannot be an account's, the store is not asked.
    const auto account = name ? store.findAccount(*name) : std::nullopt;
    const bool passwordFits = password.size() <= ServiceLimits::maxPasswordBytes;
    bool correct = false;
    if (account && passwordFits) {
        correct = _hasher.verify(account->passwordHash, password);
    } else {
        // A verification still runs when there is no account or the password is oversized; an
        // oversized password is cut to its first byte before being passed on.
        _hasher.verifyNothing(passwordFits ? password : std::string_view(password).substr(0, 1));
    }
    if (!correct) {
        // A wrong password and an unknown account count as failures the same way.
        throttle.fail();
        return std::nullopt;
    }
    return account;
}

void AccountService::forgetFailures(AccountStore& store, const Account& account) const {
    // An empty address is passed here, unlike the checks, which pass the client's.
    SignInThrottle(store, account.username, "", _clock.nowMs()).succeed();
}

Json AccountService::completeLogin(AccountStore& store, const Json& body,
                                   const std::string& address) const {
    const std::string& challengeId = requiredText(body, "auth_challenge_id");
    const std::string code = trimmed(requiredText(body, "otp_code"));
    const std::string challengeHash = sha256Hex(challengeId);
    const std::int64_t now = _clock.nowMs();
    const auto challenge = store.findChallenge(challengeHash, now);
    if (!challenge) {
        throw ApiError(400, "challenge_invalid");
    }
    const auto account = store.findAccountById(challenge->accountId);
    if (!account) {
        throw ApiError(400, "challenge_invalid");
    }
    if (!checkCode(store, *account, code, address)) {
        // Example: with a limit of 3, the first two wrong codes are counted, and the third
        // (failures 2, 2 + 1 >= 3) deletes the challenge.
        if (challenge->failures + 1 >= ServiceLimits::challengeAttempts) {
            store.deleteChallenge(challengeHash);
        } else {
            store.countChallengeFailure(challengeHash);
        }
        throw ApiError(401, "otp_invalid");
    }
    // The challenge is deleted before the session is created, so it cannot sign in twice.
    store.deleteChallenge(challengeHash);
    return signIn(store, *account, challenge->platform, challenge->clientContext);
}

Json AccountService::signIn(AccountStore& store, const Account& account,
                            const std::string& platform, const std::string& clientContext) const {
    const std::string token = randomToken("qfs_");
    const std::int64_t now = _clock.nowMs();
    // The device id is "dev_" plus 16 more characters of a fresh token; created and last-seen
    // times both start at now.
    store.createSession(sha256Hex(token), {randomToken("dev_").substr(0, 20), account.id, platform,
                                           clientContext, now, now});
    return {{"status", "ok"}, {"session_token", token}};
}

Device AccountService::authenticate(AccountStore& store, const std::string& token) const {
    const std::int64_t now = _clock.nowMs();
    // Tokens outside 20 to 512 bytes skip the store lookup and fall through to the same 401.
    if (token.size() >= 20 && token.size() <= 512) {
        if (auto device =
                store.useSession(sha256Hex(token), now, now - ServiceLimits::sessionIdleLimit)) {
            return *device;
        }
    }
    throw ApiError(401, "authentication_required");
}

Json AccountService::profile(AccountStore& store, const Device& caller) const {
    const auto account = store.findAccountById(caller.accountId);
    if (!account) {
        throw ApiError(401, "authentication_required");
    }
    return {{"username", account->username},
            {"email_masked", maskedEmail(account->email)},
            {"mfa_enabled", account->totpSecret.has_value()}};
}

void AccountService::logout(AccountStore& store, const std::string& token) const {
    store.deleteSession(sha256Hex(token));
}

Json AccountService::devices(AccountStore& store, const Device& caller) const {
    Json list = Json::array();
    for (const Device& device : store.devices(caller.accountId)) {
        // "current" marks the device whose session made this request.
        list.push_back({{"device_id", device.deviceId},
                        {"platform", device.platform},
                        {"client_context", device.clientContext},
                        {"created_at", device.createdAt},
                        {"last_seen_at", device.lastSeenAt},
                        {"current", device.deviceId == caller.deviceId}});
    }
    return {{"devices", list}};
}

Json AccountService::ticket(AccountStore& store, const Device& caller, const Json& body) const {
    // Only the account support page in three languages may be a ticket's target.
    static const std::regex target("^/(en|ja|zh)/support/account/$");
    const std::string& path = requiredText(body, "target_path");
    if (!std::regex_match(path, target)) {
        throw ApiError(400, "target_invalid");
    }
    const std::string ticket = randomToken("qft_");
    store.createTicket(sha256Hex(ticket), caller.accountId, path,
                       _clock.nowMs() + ServiceLimits::ticketLifetime);
    // The raw ticket exists only in this URL; the store keeps its hash with an expiry.
    return {{"exchange_url", _origin + "/api/account/web-sso/exchange?ticket=" + ticket}};
}

std::int64_t AccountService::createAccount(AccountStore& store, const std::string& username,
                                           const std::string& password,
                                           const std::string& email) const {
    const auto name = newUsername(username);
    if (!name) {
        throw ApiError(400, "username_invalid");
    }
    if (password.size() < ServiceLimits::minPasswordCharacters ||
        password.size() > ServiceLimits::maxPasswordBytes) {
        throw ApiError(400, "password_invalid");
    }
    // The email is optional: empty passes, otherwise it must be at most 254 bytes and contain "@".
    if (email.size() > 254 || (!email.empty() && email.find('@') == std::string::npos)) {
        throw ApiError(400, "email_invalid");
    }
    // Before the hash: a taken name costs no password work.
    if (store.findAccount(*name)) {
        throw ApiError(409, "username_taken");
    }
    Account account;
    account.username = *name;
    account.email = email;
    account.passwordHash = _hasher.hash(password);
    account.createdAt = _clock.nowMs();
    try {
        // Two sign-ups can both pass the lookup above; the store's refusal of the second maps to
        // the same 409.
        return store.createAccount(account);
    } catch (const AccountExists&) {
        throw ApiError(409, "username_taken");
    }
}

bool AccountService::checkPassword(AccountStore& store, const Account& account,
                                   const std::string& password, const std::string& address) const {
    SignInThrottle throttle(store, account.username, address, _clock.nowMs());
    throttle.check();
    // An oversized password fails without being verified but still counts as a failure.
    if (password.size() <= ServiceLimits::maxPasswordBytes &&
        _hasher.verify(account.passwordHash, password)) {
        return true;
    }
    throttle.fail();
    return false;
}

bool AccountService::checkCode(AccountStore& store, const Account& account, const std::string& code,
                               const std::string& address) const {
    const std::int64_t now = _clock.nowMs();
    SignInThrottle throttle(store, account.username, address, now);
    throttle.check();
    // Without a secret, or with a code that is not 6 characters, no step is matched and the
    // attempt counts as a failure.
    const auto step = account.totpSecret && code.size() == 6
                          ? Totp::matchingStep(*account.totpSecret, code, now)
                          : std::nullopt;
    // A code counts once: a second sign-in with an overheard code of the same step fails.
    if (!step || !store.claimTotpStep(account.id, *step)) {
        throttle.fail();
        return false;
    }
    throttle.succeed();
    return true;
}

std::string AccountService::hashPassword(const std::string& password) const {
    // The same length bounds as createAccount, checked before any hashing work.
    if (password.size() < ServiceLimits::minPasswordCharacters ||
        password.size() > ServiceLimits::maxPasswordBytes) {
        throw ApiError(400, "password_invalid");
    }
    return _hasher.hash(password);
}

}  // namespace quillfern::server
