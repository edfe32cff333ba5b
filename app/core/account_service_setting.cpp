/*
 * Works out which account service this launch talks to from three inputs: the origin the profile
 * stores, the build's fallback, and an optional request from the launch. The constructor only
 * computes; it settles the origin in force, the origin being left (if any) and the value the
 * profile should hold from now on. `apply` then acts on that: when leaving, it reads the session
 * token from the keyring, clears local account and sync state, and sends a detached sign-out to
 * the former service; last of all it writes the new origin.
 */
#include "core/account_service_setting.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "account/account_origin.h"
#include "account/account_request.h"
#include "account/browser_account_service.h"
#include "async/spawn.h"
#include "sync/browser_light_sync.h"

namespace quillfern {
namespace {

// The origin the profile names; none for the fallback, and for a value no launch could have
// stored (edited by hand, say), which is logged.
std::optional<std::string> storedOrigin(const PreferenceStore& preferences) {
    std::optional<std::string> stored;
    try {
        // A stored value of the wrong type counts as no value, the same as an absent key.
        stored = preferences.getString(AccountServiceSetting::key);
    } catch (const PreferenceTypeError&) {
    }
    if (!stored || stored->empty()) {
        return std::nullopt;
    }
    try {
        return normalizedAccountOrigin(*stored);
    } catch (const AccountOriginError& error) {
        g_warning("The profile's account service is not usable (%s); using the default one",
                  error.what());
        return std::nullopt;
    }
}

// The former service's own sign-out of a session no one will use again. It may be gone or
// unreachable (the reason to move, often), so its failure is only logged.
Task<void> endSessionOn(BrowserAccountOptions options, std::string token) {
    const AccountRequest former(std::move(options));
    try {
        // The call uses the former service's options, so the token goes back to the service that
        // issued it.
        co_await former.send("/api/account/logout", "POST", nlohmann::ordered_json::object(),
                             std::move(token));
    } catch (const std::exception& error) {
        g_info("Ending the session on the former account service failed: %s", error.what());
    }
}

}  // namespace

AccountServiceSetting::AccountServiceSetting(const PreferenceStore& preferences,
                                             std::string fallback,
                                             std::optional<std::string> requested) {
    const std::optional<std::string> stored = storedOrigin(preferences);
    const std::string current = stored.value_or(fallback);
    if (!requested) {
        _origin = current;
        return;
    }
    // For example, stored "a", fallback "f", requested "": the origin becomes "f", `_leaving`
    // becomes "a", and "" is stored because it differs from "a".
    _origin = requested->empty() ? fallback : *requested;
    if (_origin != current) {
        _leaving = current;
    }
    if (*requested != stored.value_or("")) {
        _stored = std::move(*requested);
    }
}

Task<void> AccountServiceSetting::apply(BrowserAccountService& account, BrowserLightSync& sync,
                                        PreferenceStore& preferences, SecureStore& secureStore,
                                        const BrowserAccountOptions& formerOptions) const {
    if (_leaving) {
        // If a sign-in or sign-out moves the generation while the keyring is read, the session
        // already belongs to the new service and is left alone.
        const std::uint64_t before = account.sessionGeneration();
        std::optional<std::string> token =
            co_await secureStore.read(BrowserAccountService::sessionKey);
        if (account.sessionGeneration() == before) {
            co_await account.clearLocal();
            co_await sync.resetAfterLogout();
            if (token && !token->empty()) {
                BrowserAccountOptions options = formerOptions;
                options.origin = *_leaving;
                // This is spawned, not awaited, so a slow or unreachable former service never
                // holds up the launch.
                spawn(endSessionOn(std::move(options), std::move(*token)),
                      "ending the session on the former account service");
            }
        }
    }
    if (_stored) {
        // The preference is written last. If an earlier step throws, the profile still names the
        // former service and the next launch retries.
        co_await preferences.set(key, *_stored);
    }
}

}  // namespace quillfern
