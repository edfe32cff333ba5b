/*
 * Parses each address with GLib and compares the scheme, the lowercased host and the port; only
 * http and https addresses with a non-empty host take part.
 */
#include "content/same_web_origin.h"

#include <optional>

#include "async/g_char_ptr.h"
#include "async/g_uri_ptr.h"

namespace quillfern {
namespace {

struct WebOrigin {
    std::string scheme;
    std::string host;
    int port = 0;

    bool operator==(const WebOrigin&) const = default;
};

std::optional<WebOrigin> webOriginOf(const std::string& address) {
    // Scheme normalization puts the default port in where none is written.
    GUriPtr uri(g_uri_parse(address.c_str(), G_URI_FLAGS_SCHEME_NORMALIZE, nullptr));
    // An address with no host, such as "about:blank", has no web origin.
    if (!uri || g_uri_get_host(uri.get()) == nullptr) {
        return std::nullopt;
    }
    std::string scheme = g_uri_get_scheme(uri.get());
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    GCharPtr host(g_ascii_strdown(g_uri_get_host(uri.get()), -1));
    if (host.get()[0] == '\0') {
        return std::nullopt;
    }
    return WebOrigin{std::move(scheme), host.get(), g_uri_get_port(uri.get())};
}

}  // namespace

bool isSameWebOrigin(const std::string& first, const std::string& second) {
    auto origin = webOriginOf(first);
    // Two addresses that both fail to parse are no match, because the first must give an origin.
    return origin && origin == webOriginOf(second);
}

}  // namespace quillfern
