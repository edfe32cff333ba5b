/*
 * Normalises typed user names and masks e-mail addresses for display. Case folding uses
 * g_ascii_tolower, which changes only ASCII letters and does not depend on the locale.
 */
#include "service/usernames.h"

#include <glib.h>

#include <regex>

namespace quillfern::server {

std::string canonicalUsername(std::string_view typed) {
    const auto first = typed.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = typed.find_last_not_of(" \t\r\n");
    std::string name(typed.substr(first, last - first + 1));
    for (char& c : name) {
        c = g_ascii_tolower(c);
    }
    return name;
}

std::optional<std::string> newUsername(std::string_view typed) {
    static const std::regex pattern("^[a-z0-9][a-z0-9._-]{2,31}$");
    std::string name = canonicalUsername(typed);
    // The pattern limits names to 3 to 32 characters with a letter or digit first: " Bob.Jr "
    // becomes "bob.jr" and passes, "Ab" becomes "ab" and fails, ".bob" fails.
    if (name.size() > 32 || !std::regex_match(name, pattern)) {
        return std::nullopt;
    }
    return name;
}

std::string maskedEmail(std::string_view email) {
    const auto at = email.find('@');
    if (email.empty() || at == std::string_view::npos || at == 0) {
        return {};
    }
    return std::string(email.substr(0, 1)) + "***" + std::string(email.substr(at));
}

}  // namespace quillfern::server
