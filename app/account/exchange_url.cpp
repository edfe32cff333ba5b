/*
 * Parses the candidate and the origin with GLib's URI parser, compares scheme, host, port, path,
 * fragment and user information, and writes the accepted candidate back out with g_uri_to_string.
 * If either text fails to parse, the candidate is rejected the same way as for a failed test.
 */
#include "account/exchange_url.h"

#include <glib.h>

#include "async/g_char_ptr.h"
#include "async/g_uri_ptr.h"

namespace quillfern {
namespace {

constexpr int httpsPort = 443;
// Compared byte for byte with the parsed path, which stays percent-encoded under
// G_URI_FLAGS_ENCODED, so an encoded spelling of this path does not match.
constexpr const char* exchangePath = "/api/account/web-sso/exchange";

// Kept encoded so that the ticket in the query comes back exactly as the service wrote it.
GUriPtr parse(const std::string& text) {
    return GUriPtr(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
}

// ASCII case folding only, which is what the scheme and host comparisons need.
std::string lowered(const char* text) {
    if (text == nullptr) {
        return {};
    }
    GCharPtr down(g_ascii_strdown(text, -1));
    return down.get();
}

int effectivePort(GUri* uri) {
    const int port = g_uri_get_port(uri);
    return port == -1 ? httpsPort : port;
}

}  // namespace

std::optional<std::string> acceptedExchangeUrl(const std::string& candidate,
                                               const std::string& origin) {
    GUriPtr service = parse(origin);
    GUriPtr uri = parse(candidate);
    if (!service || !uri) {
        return std::nullopt;
    }
    const char* fragment = g_uri_get_fragment(uri.get());
    const bool accepted =
        lowered(g_uri_get_scheme(uri.get())) == "https" &&
        lowered(g_uri_get_host(uri.get())) == lowered(g_uri_get_host(service.get())) &&
        effectivePort(uri.get()) == effectivePort(service.get()) &&
        std::string(g_uri_get_path(uri.get())) == exchangePath &&
        (fragment == nullptr || *fragment == '\0') && g_uri_get_userinfo(uri.get()) == nullptr;
    if (!accepted) {
        return std::nullopt;
    }
    GCharPtr written(g_uri_to_string(uri.get()));
    return std::string(written.get());
}

}  // namespace quillfern
