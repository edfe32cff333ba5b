#pragma once

#include <gio/gio.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "account/browser_account_options.h"
#include "async/g_object_ptr.h"
#include "async/task.h"

namespace quillfern {

// One call to the account service: route check, a fresh HTTP client per call, fixed headers,
// time limits on the head and on every body chunk, and the answer judged by AccountAnswer. Refusals
// become BrowserAccountError; the client's own failures (connection, TLS, time-out) become
// AccountTransportError.
class AccountRequest {
  public:
    explicit AccountRequest(BrowserAccountOptions options);

    // Gives the answer object when the service reports success.
    Task<nlohmann::ordered_json> send(std::string path, std::string method,
                                      std::optional<nlohmann::ordered_json> body,
                                      std::optional<std::string> token) const;

    static bool isAccountRoute(std::string_view path);

    const std::string& origin() const { return _options.origin; }

  private:
    BrowserAccountOptions _options;
    GObjectPtr<GTlsDatabase> _trust;  // none: the system's trust store
};

}  // namespace quillfern
