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
    const std::string& origin() const { return _transport.origin(); }

    // The secure-store entry that keeps the session token between runs.
    static constexpr const char* sessionKey = "quillfern_browser_account_session_v1";

  private:
    Task<nlohmann::ordered_json> _request(std::string path, std::string method = "GET",
                                          std::optional<nlohmann::ordered_json> body = {},
                                          std::optional<std::string> token = {}) const;
    Task<void> _acceptLogin(nlohmann::ordered_json answer);
    static BrowserAccountProfile _parseProfile(const nlohmann::ordered_json& answer);
    std::string _requireToken() const;

    SecureStore& _secureStore;
    AccountRequest _transport;
    std::optional<std::string> _sessionToken;
    std::optional<BrowserAccountProfile> _profile;
    std::optional<std::string> _pendingChallengeId;
};

}  // namespace quillfern
