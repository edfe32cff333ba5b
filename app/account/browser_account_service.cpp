/*
 * Keeps the account client's session state: the token in memory and in the secure store, the
 * profile, a pending second-factor challenge, and a generation counter that every session change
 * bumps. Sign-ins pass through `_oneSignInAtATime`, which runs them one after another. `login`
 * either finishes through `_acceptLogin` or leaves a challenge id for `completeLogin`. `restore`
 * compares generations so that a late answer cannot overwrite a newer session. The remaining calls
 * take their token from `_requireToken` and send through AccountRequest.
 */
#include "account/browser_account_service.h"

#include <glib.h>

#include <utility>

#include "account/account_origin.h"
#include "account/account_type_error.h"
#include "account/exchange_url.h"
#include "model/utf16_text.h"

namespace quillfern {
namespace {

// Token bounds are counted in UTF-16 code units by utf16Length, not in bytes.
constexpr std::size_t minTokenLength = 20;
constexpr std::size_t maxTokenLength = 512;

BrowserAccountOptions withDefaults(BrowserAccountOptions options) {
    // An empty origin means the build's default; a non-empty one is used as given.
    if (options.origin.empty()) {
        options.origin = defaultAccountOrigin();
    }
    return options;
}

// Trims white space at both ends, as a text field's user would expect, by GLib's rule (Unicode
// space, line and paragraph separators; tab, line feed, form feed, carriage return). The address
// field's trim (core/address_resolver.cpp) also takes U+000B and U+0085; names and codes keep
// the set they have always been sent with.
std::string trimmed(const std::string& text) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    // On invalid bytes g_utf8_get_char_validated returns a negative value cast to gunichar, which
    // is not a space, so trimming stops there.
    while (begin < end && g_unichar_isspace(g_utf8_get_char_validated(begin, end - begin))) {
        begin = g_utf8_next_char(begin);
    }
    while (end > begin) {
        // Stepping back by whole UTF-8 characters keeps a multi-byte space from being cut in half.
        const char* last = g_utf8_find_prev_char(begin, end);
        if (last == nullptr || !g_unichar_isspace(g_utf8_get_char_validated(last, end - last))) {
            break;
        }
        end = last;
    }
    return std::string(begin, end);
}

std::string textMember(const nlohmann::ordered_json& object, const char* name) {
    const auto member = object.find(name);
    // A missing or non-string member gives an empty string rather than an error.
    return member != object.end() && member->is_string() ? member->get<std::string>() : "";
}

std::string managementTarget(const std::string& language) {
    // Only the language prefix counts: "zh-TW" gives "/zh/support/account/", and "fr" falls back
    // to "/en/support/account/".
    const char* site = language.starts_with("zh") ? "zh" : language.starts_with("ja") ? "ja" : "en";
    return std::string("/") + site + "/support/account/";
}

}  // namespace

BrowserAccountService::BrowserAccountService(SecureStore& secureStore,
                                             BrowserAccountOptions options)
    : _secureStore(secureStore), _transport(withDefaults(std::move(options))) {}

BrowserAccountService::~BrowserAccountService() = default;

Task<nlohmann::ordered_json> BrowserAccountService::_request(
    std::string path, std::string method, std::optional<nlohmann::ordered_json> body,
    std::optional<std::string> token) const {
    return _transport.send(std::move(path), std::move(method), std::move(body), std::move(token));
}

Task<bool> BrowserAccountService::login(std::string username, std::string password) {
    return _oneSignInAtATime(_login(std::move(username), std::move(password)));
}

Task<void> BrowserAccountService::completeLogin(std::string code) {
    // The bool from the shared path is dropped; success here means no exception was thrown.
    co_await _oneSignInAtATime(_completeLogin(std::move(code)));
}

Task<bool> BrowserAccountService::_oneSignInAtATime(Task<bool> signIn) {
    // Two sign-ins that met in the keyring and in memory could leave one token stored and the
    // other in use; run one after the other, the later one replacing the earlier session.
    while (_signIn) {
        // The outcome is copied so it stays valid after the earlier sign-in resets `_signIn`.
        const SharedOutcome earlier = *_signIn;
        try {
            co_await earlier;
        } catch (...) {
            // The earlier sign-in's failure belongs to its own caller.
        }
    }
    const SharedOutcome turn;
    _signIn = turn;
    std::exception_ptr failure;
    bool signedIn = false;
    try {
        signedIn = co_await std::move(signIn);
    } catch (...) {
        failure = std::current_exception();
    }
    // The slot is cleared before `finish`, so a waiter that checks `_signIn` afterwards does not
    // find this finished turn there.
    _signIn.reset();
    turn.finish(failure);
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return signedIn;
}

Task<bool> BrowserAccountService::_login(std::string username, std::string password) {
    const std::string name = trimmed(username);
    // Only the name is trimmed; the password is sent exactly as typed and is checked only for
    // being empty.
    if (name.empty() || password.empty()) {
        throw BrowserAccountError("invalid_credentials", 400);
    }
    nlohmann::ordered_json body = {
        {"username", name},
        {"password", password},
        {"login_purpose", "WEB_ACCOUNT_2FA"},
        {"client_context", "QUILLFERN_BROWSER_MACOS"},
        {"client_platform", "macos"},
    };
    auto answer = co_await _request("/api/account/login", "POST", std::move(body));

    const auto status = answer.find("status");
    if (status != answer.end() && status->is_string() && *status == "mfa_required") {
        const auto challenge = answer.find("challenge_id");
        // A null challenge id is treated as missing just below; any other non-string type is a
        // type error.
        if (challenge != answer.end() && !challenge->is_null() && !challenge->is_string()) {
            throw AccountTypeError("the login answer's challenge id is not text");
        }
        // An empty id could never be answered: keeping it would hold the page at a code step
        // where nothing can succeed.
        if (challenge == answer.end() || challenge->is_null() ||
            challenge->get_ref<const std::string&>().empty()) {
            _pendingChallengeId.reset();
            throw BrowserAccountError("account_unavailable", 200);
        }
        _pendingChallengeId = challenge->get<std::string>();
        // `false` tells the caller to ask for the code, and the stored id is what `_completeLogin`
        // sends back.
        co_return false;
    }
    co_await _acceptLogin(std::move(answer));
    co_return true;
}

Task<bool> BrowserAccountService::_completeLogin(std::string code) {
    if (!_pendingChallengeId) {
        throw BrowserAccountError("challenge_invalid", 400);
    }
    nlohmann::ordered_json body = {
        {"auth_challenge_id", *_pendingChallengeId},
        {"otp_code", trimmed(code)},
    };
    auto answer = co_await _request("/api/account/login/mfa", "POST", std::move(body));
    co_await _acceptLogin(std::move(answer));
    // The challenge is dropped only after the session is accepted, so a refused code leaves the
    // same id for another try.
    _pendingChallengeId.reset();
    co_return true;
}

Task<void> BrowserAccountService::_acceptLogin(nlohmann::ordered_json answer) {
    const auto token = answer.find("session_token");
    // For example, a 19-unit token is refused and a 20-unit one is accepted; failing either bound
    // reads as account_unavailable with status 200.
    if (token == answer.end() || !token->is_string() ||
        utf16Length(token->get_ref<const std::string&>()) < minTokenLength ||
        utf16Length(token->get_ref<const std::string&>()) > maxTokenLength) {
        throw BrowserAccountError("account_unavailable", 200);
    }
    std::string sessionToken = token->get<std::string>();
    // The profile is fetched with the new token before anything is stored, so a token whose
    // profile call fails never reaches the secure store.
    auto profileAnswer = co_await _request("/api/account/browser/profile", "GET", {}, sessionToken);
    BrowserAccountProfile profile = _parseProfile(profileAnswer);
    // The failure is captured and handled outside the catch, because a coroutine cannot co_await
    // inside a handler.
    std::exception_ptr refused;
    try {
        co_await _secureStore.write(sessionKey, sessionToken);
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        // A session the keyring would not keep could never be used or ended again: end it
        // now rather than leave a device behind on the account.
        co_await _logoutQuietly(std::move(sessionToken));
        std::rethrow_exception(refused);
    }
    // The old token is copied before `_setSession` replaces it. It is logged out only when
    // non-empty and different from the new one, so receiving the same token again keeps it alive.
    std::optional<std::string> replaced = _sessionToken;
    _setSession(sessionToken, std::move(profile));
    if (replaced && !replaced->empty() && *replaced != sessionToken) {
        co_await _logoutQuietly(std::move(*replaced));
    }
}

void BrowserAccountService::_setSession(std::optional<std::string> token,
                                        std::optional<BrowserAccountProfile> profile) {
    _sessionToken = std::move(token);
    _profile = std::move(profile);
    // Every call bumps the generation, even when the values are unchanged.
    ++_sessionGeneration;
}

Task<void> BrowserAccountService::_logoutQuietly(std::string token) {
    try {
        co_await _request("/api/account/logout", "POST", nlohmann::ordered_json::object(),
                          std::move(token));
    } catch (const std::exception& error) {
        // Any std::exception, whether a transport failure or a refusal, is logged and swallowed
        // here.
        g_info("ending an unused session on the account service failed: %s", error.what());
    }
}

BrowserAccountProfile BrowserAccountService::_parseProfile(const nlohmann::ordered_json& answer) {
    return BrowserAccountProfile{textMember(answer, "username"),
                                 textMember(answer, "email_masked")};
}

Task<std::optional<BrowserAccountProfile>> BrowserAccountService::restore() {
    // Each step acts only while no sign-in or sign-out has happened since the one before: a
    // late answer about the stored token says nothing about a session made meanwhile.
    const std::uint64_t before = _sessionGeneration;
    std::optional<std::string> token = co_await _secureStore.read(sessionKey);
    // A sign-in or sign-out during the keyring read bumped the generation, so whatever was read
    // may be stale or already replaced.
    if (_sessionGeneration != before) {
        co_return std::nullopt;
    }
    // The token goes into memory before the profile check, so `hasSession` is true while the
    // profile request runs, and the profile stays empty until it answers.
    _setSession(token, std::nullopt);
    if (!hasSession()) {
        co_return std::nullopt;
    }
    const std::uint64_t restored = _sessionGeneration;
    std::optional<BrowserAccountError> rejected;
    try {
        auto answer = co_await _request("/api/account/browser/profile", "GET", {}, *token);
        if (_sessionGeneration != restored) {
            co_return std::nullopt;
        }
        _profile = _parseProfile(answer);
        co_return _profile;
    } catch (const BrowserAccountError& error) {
        // Only a 401 clears the session. Other refusals and all transport errors propagate and
        // leave the token in place for a later try.
        if (error.status() != 401) {
            throw;
        }
        // The error is kept and rethrown after `clearLocal`, since that call must be awaited
        // outside the handler.
        rejected = error;
    }
    if (_sessionGeneration != restored) {
        co_return std::nullopt;
    }
    // The service no longer knows this session: keeping it would only fail again next start.
    co_await clearLocal();
    throw *rejected;
}

Task<void> BrowserAccountService::logout() {
    std::optional<std::string> token = _sessionToken;
    // Local state is cleared first, so the sign-out holds even when the service call below fails
    // and throws.
    co_await clearLocal();
    if (token) {
        co_await _request("/api/account/logout", "POST", nlohmann::ordered_json::object(), *token);
    }
}

Task<void> BrowserAccountService::clearLocal() {
    _setSession(std::nullopt, std::nullopt);
    _pendingChallengeId.reset();
    // In-memory state is already cleared before the secure-store removal is awaited.
    co_await _secureStore.remove(sessionKey);
}

std::string BrowserAccountService::_requireToken() const {
    if (!hasSession()) {
        throw BrowserAccountError("authentication_required", 401);
    }
    return *_sessionToken;
}

Task<std::vector<nlohmann::ordered_json>> BrowserAccountService::devices() {
    std::string token = _requireToken();
    auto answer = co_await _request("/api/account/browser/devices", "GET", {}, std::move(token));
    std::vector<nlohmann::ordered_json> devices;
    const auto list = answer.find("devices");
    // A missing or null list is an empty result, and non-object entries in an array are skipped
    // without error.
    if (list == answer.end() || list->is_null()) {
        co_return devices;
    }
    if (!list->is_array()) {
        throw AccountTypeError("the device list is not an array");
    }
    for (const auto& device : *list) {
        if (device.is_object()) {
            devices.push_back(device);
        }
    }
    co_return devices;
}

Task<std::string> BrowserAccountService::accountManagementUrl(std::string language) {
    const std::string target = managementTarget(language);
    if (!hasSession()) {
        // When signed out, the plain management page on the origin is given, without a ticket.
        co_return origin() + target;
    }
    nlohmann::ordered_json body;
    body["target_path"] = target;
    auto answer =
        co_await _request("/api/account/browser/web-sso/ticket", "POST", body, *_sessionToken);
    // If acceptedExchangeUrl gives nothing for the returned exchange_url and this origin, the call
    // fails with account_unavailable.
    auto accepted = acceptedExchangeUrl(textMember(answer, "exchange_url"), origin());
    if (!accepted) {
        throw BrowserAccountError("account_unavailable", 200);
    }
    co_return *accepted;
}

Task<nlohmann::ordered_json> BrowserAccountService::pullSync(std::int64_t cursor) {
    std::string token = _requireToken();
    // The token check comes first, so a signed-out caller gets authentication_required even with a
    // bad cursor.
    if (cursor < 0) {
        throw BrowserAccountError("cursor_invalid", 400);
    }
    co_return co_await _request("/api/account/browser/sync?cursor=" + std::to_string(cursor), "GET",
                                {}, std::move(token));
}

Task<void> BrowserAccountService::pushSync(nlohmann::ordered_json changes) {
    std::string token = _requireToken();
    if (!changes.is_array()) {
        throw AccountTypeError("sync changes must be an array");
    }
    // For example, 50 changes are sent, while 51 are refused locally with too_many_changes before
    // any request.
    if (changes.size() > 50) {
        throw BrowserAccountError("too_many_changes", 400);
    }
    nlohmann::ordered_json body;
    body["changes"] = std::move(changes);
    co_await _request("/api/account/browser/sync", "POST", std::move(body), std::move(token));
}

}  // namespace quillfern
