/*
 * Gathers one account-service reply's body under a byte cap, then turns it into the answer object
 * or a BrowserAccountError. `append` runs per chunk as bytes arrive. `result` runs once on the
 * whole body and checks, in order, UTF-8, JSON parsing, the success envelope, and then the
 * service's own error code.
 */
#include "account/account_answer.h"

#include <glib.h>

#include "account/browser_account_error.h"
#include "account/lone_surrogates.h"

namespace quillfern {

void AccountAnswer::append(std::string_view chunk) {
    // Checked before copying, so a hostile service never makes the body grow past the cap.
    if (chunk.size() > maxBytes - _body.size()) {
        throw BrowserAccountError("account_response_too_large", _status);
    }
    _body.append(chunk);
}

nlohmann::ordered_json AccountAnswer::result() const {
    if (!g_utf8_validate_len(_body.data(), _body.size(), nullptr)) {
        throw BrowserAccountError("account_unavailable", _status);
    }
    const auto answer =
        nlohmann::ordered_json::parse(replaceLoneSurrogateEscapes(_body), nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
        throw BrowserAccountError("account_unavailable", _status);
    }
    const auto ok = answer.find("ok");
    // Success needs both a 2xx status and `"ok": true`. A 200 without `ok`, or `ok` true with a
    // 404, falls through to the error checks.
    if (_status >= 200 && _status <= 299 && ok != answer.end() && ok->is_boolean() &&
        ok->get<bool>()) {
        return answer;
    }
    const auto error = answer.find("error");
    if (error != answer.end() && error->is_string() &&
        isWellFormedErrorCode(error->get_ref<const std::string&>())) {
        throw BrowserAccountError(error->get<std::string>(), _status);
    }
    throw BrowserAccountError("account_unavailable", _status);
}

bool AccountAnswer::isWellFormedErrorCode(std::string_view code) {
    if (code.empty() || code.size() > 64) {
        return false;
    }
    for (char c : code) {
        if (!((c >= 'a' && c <= 'z') || c == '_')) {
            return false;
        }
    }
    return true;
}

}  // namespace quillfern
