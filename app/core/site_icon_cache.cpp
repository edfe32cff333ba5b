/*
 * Builds the key under which pages share an icon: the lower-cased scheme and host, plus the port
 * only when it is not the scheme's default. Anything unparsable, without a host, or not http/https
 * gives "".
 */
#include "core/site_icon_cache.h"

#include <glib.h>

#include "async/g_char_ptr.h"
#include "async/g_uri_ptr.h"

namespace quillfern {

std::string iconOrigin(std::string_view url) {
    std::string text(url);
    GUriPtr parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!parsed || g_uri_get_host(parsed.get()) == nullptr ||
        *g_uri_get_host(parsed.get()) == '\0') {
        return "";
    }
    GCharPtr scheme(g_ascii_strdown(g_uri_get_scheme(parsed.get()), -1));
    if (std::string_view(scheme.get()) != "http" && std::string_view(scheme.get()) != "https") {
        return "";
    }
    GCharPtr host(g_ascii_strdown(g_uri_get_host(parsed.get()), -1));
    std::string origin = std::string(scheme.get()) + "://" + host.get();
    // The scheme's default port is no port: https://a.example:443 is https://a.example.
    const int defaultPort = std::string_view(scheme.get()) == "https" ? 443 : 80;
    if (int port = g_uri_get_port(parsed.get()); port > 0 && port != defaultPort) {
        origin += ":" + std::to_string(port);
    }
    return origin;
}

}  // namespace quillfern
