#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quillfern {

// The account service's answer to one call, judged from its status and its body as the body
// arrives chunk by chunk: a size cap while reading, then strict UTF-8 JSON and the service's
// envelope. Kept apart from the HTTP client so that every answer rule holds for any bytes.
class AccountAnswer {
  public:
    static constexpr std::size_t maxBytes = 65536;

    explicit AccountAnswer(int status) : _status(status) {}

    // Throws BrowserAccountError "account_response_too_large" once the body passes the cap.
    void append(std::string_view chunk);

    // The answer object when the service reports success; otherwise throws BrowserAccountError
    // with the service's code when it is well formed, else "account_unavailable".
    nlohmann::ordered_json result() const;

    static bool isWellFormedErrorCode(std::string_view code);

  private:
    int _status;
    std::string _body;
};

}  // namespace quillfern
