#pragma once

#include <optional>
#include <string>

#include "account/browser_account_options.h"
#include "async/task.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"

namespace quillfern {

class BrowserAccountService;
class BrowserLightSync;

// Which account service the window signs in to: the build's own unless the profile names
// another under "account_origin". A launch may name a new one (or the build's own again);
// the profile keeps it from then on. A session belongs to the service that made it, so moving
// to another one first signs out, as the profile page's sign-out does.
class AccountServiceSetting {
  public:
    static constexpr const char* key = "account_origin";

    // `fallback`: the service while the profile names none. `requested`: the service the
    // launch asks for, "" for the fallback; none keeps the profile's.
    AccountServiceSetting(const PreferenceStore& preferences, std::string fallback,
                          std::optional<std::string> requested);

    // The service to talk to from now on.
    const std::string& origin() const { return _origin; }
    // The service the stored session belongs to, when the launch moves away from it.
    const std::optional<std::string>& leaving() const { return _leaving; }

    // Ends the stored session when the launch moves to another service (keyring entry gone,
    // sync state reset, the former service told without waiting for it), then records the
    // choice. Unless a sign-in or sign-out came first, which has made the session one of the
    // new service. Fails when the keyring or the preference store fails; the profile then still
    // names the former service, and the next launch tries again.
    Task<void> apply(BrowserAccountService& account, BrowserLightSync& sync,
                     PreferenceStore& preferences, SecureStore& secureStore,
                     const BrowserAccountOptions& formerOptions) const;

  private:
    std::string _origin;
    std::optional<std::string> _leaving;
    // What "account_origin" is to hold; none when it stays as it is.
    std::optional<std::string> _stored;
};

}  // namespace quillfern
