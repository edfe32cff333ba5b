#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "account/browser_account_error.h"
#include "account/browser_account_profile.h"
#include "async/task.h"
#include "platform/secure_store.h"

namespace quillfern {

// How the client reaches the service. The shipped browser uses the defaults: the build's
// account origin, the system's trust store and 8-second limits. Tests point it at their own
// HTTPS server and certificate authority; there is no way to switch certificate checks off.
struct BrowserAccountOptions {
    std::string origin;                        // empty: the build setting
    std::optional<std::filesystem::path> caFile;  // PEM bundle trusted instead of the system's
    std::chrono::milliseconds headTimeout{8000};
    std::chrono::milliseconds idleTimeout{8000};
};

// The client of the account service: session, profile, devices, management link and the two
// sync calls. Every request goes through one guarded, bounded request path.
class BrowserAccountService {
public:
    explicit BrowserAccountService(SecureStore& secureStore, BrowserAccountOptions options = {});
    ~BrowserAccountService();
    BrowserAccountService(const BrowserAccountService&) = delete;
    BrowserAccountService& operator=(const BrowserAccountService&) = delete;

    // True: signed in. False: a second factor is needed and `completeLogin` must follow.
    Task<bool> login(std::string username, std::string password);
    Task<void> completeLogin(std::string code);
    Task<std::optional<BrowserAccountProfile>> restore();
    Task<void> logout();
    Task<void> clearLocal();

    Task<std::vector<nlohmann::ordered_json>> devices();
    Task<std::string> accountManagementUrl(std::string language);

    Task<nlohmann::ordered_json> pullSync(std::int64_t cursor);
    Task<void> pushSync(nlohmann::ordered_json changes);

    bool hasSession() const { return _sessionToken.has_value() && !_sessionToken->empty(); }
    const std::optional<std::string>& sessionToken() const { return _sessionToken; }
    const std::optional<BrowserAccountProfile>& profile() const { return _profile; }
    const std::optional<std::string>& pendingChallengeId() const { return _pendingChallengeId; }
    const std::string& origin() const { return _options.origin; }

private:
    SecureStore& _secureStore;
    BrowserAccountOptions _options;
    std::optional<std::string> _sessionToken;
    std::optional<BrowserAccountProfile> _profile;
    std::optional<std::string> _pendingChallengeId;
};

}  // namespace quillfern
