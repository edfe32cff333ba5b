#include "content/navigation_policy.h"

#include <glib.h>

#include <string_view>

namespace quillfern {

bool isNavigationAllowed(const std::string& uri) {
    // Parsed, not prefix-matched: the parser lower-cases the scheme and rejects text that has
    // none, so "HTTPS:" counts and "https-evil:" or " http:" do not.
    const char* scheme = g_uri_peek_scheme(uri.c_str());
    if (scheme == nullptr) {
        return false;
    }
    std::string_view name(scheme);
    return name == "http" || name == "https";
}

}  // namespace quillfern
