#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "account/account_request.h"
#include "account/browser_account_error.h"
#include "account/browser_account_options.h"
#include "account/browser_account_profile.h"
#include "async/shared_outcome.h"
#include "async/task.h"
#include "platform/secure_store.h"

namespace quillfern {

// The client of the account service: session, profile, devices, management link and the two
// sync calls. Every request goes through one guarded, bounded request path.
class BrowserAccountService {
  public:
    explicit BrowserAccountService(SecureStore& secureStore, BrowserAccountOptions options = {});
    ~BrowserAccountService();
    BrowserAccountService(const BrowserAccountService&) = delete;
    BrowserAccountService& operator=(const BrowserAccountService&) = delete;

    // True: signed in. False: a second factor is needed and `completeLogin` must follow.
    // Sign-ins run one at a time: a second one waits for the first to end, then replaces its
    // session. A session replaced or never stored is logged out on the service.
    Task<bool> login(std::string username, std::string password);
    Task<void> completeLogin(std::string code);
    // Loads the stored session. It gives way to any sign-in or sign-out that happens meanwhile:
    // then it changes nothing and gives none.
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
    // Changes whenever the session does (sign-in, restore, sign-out), so that work started for
    // one session can tell that it is no longer current.
    std::uint64_t sessionGeneration() const { return _sessionGeneration; }
    const std::string& origin() const { return _transport.origin(); }

    // The secure-store entry that keeps the session token between runs.
    static constexpr const char* sessionKey = "quillfern_browser_account_session_v1";

  private:
    Task<nlohmann::ordered_json> _request(std::string path, std::string method = "GET",
                                          std::optional<nlohmann::ordered_json> body = {},
                                          std::optional<std::string> token = {}) const;
    Task<bool> _login(std::string username, std::string password);
    Task<bool> _completeLogin(std::string code);
    // Runs `signIn` once no other sign-in runs, holding off later ones until it ends.
    Task<bool> _oneSignInAtATime(Task<bool> signIn);
    Task<void> _acceptLogin(nlohmann::ordered_json answer);
    void _setSession(std::optional<std::string> token,
                     std::optional<BrowserAccountProfile> profile);
    // Ends a session on the service that this client will never use again; failures are
    // only logged, since nothing else can be done about them.
    Task<void> _logoutQuietly(std::string token);
    static BrowserAccountProfile _parseProfile(const nlohmann::ordered_json& answer);
    std::string _requireToken() const;

    SecureStore& _secureStore;
    AccountRequest _transport;
    std::optional<std::string> _sessionToken;
    std::optional<BrowserAccountProfile> _profile;
    std::optional<std::string> _pendingChallengeId;
    std::uint64_t _sessionGeneration = 0;
    std::optional<SharedOutcome> _signIn;
};

}  // namespace quillfern
