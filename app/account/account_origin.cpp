/*
 * Checks a user-written account address with GLib's URI parser and rebuilds it as one canonical
 * https origin. It throws AccountOriginError at the first rule broken, in this order: parse,
 * scheme, host presence, host characters, user info, path/query/fragment, port range. Only then is
 * the origin reassembled from the lower-cased host and the port.
 */
#include "account/account_origin.h"

#include <glib.h>

#include "async/g_char_ptr.h"
#include "async/g_uri_ptr.h"

namespace quillfern {
namespace {

constexpr int httpsPort = 443;
constexpr int largestPort = 65535;

bool hasText(const char* part) {
    return part != nullptr && *part != '\0';
}

// Host names as DNS writes them (international names in their ASCII form) and IP addresses;
// GUri itself lets spaces and other characters through.
bool isPlainHost(std::string_view host) {
    for (const char c : host) {
        // The colon admits IPv6 literals, which GUri gives back without their brackets.
        if (!g_ascii_isalnum(c) && c != '-' && c != '.' && c != ':') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string defaultAccountOrigin() {
    return QUILLFERN_ACCOUNT_ORIGIN;
}

std::string normalizedAccountOrigin(std::string_view text) {
    const std::string written(text);
    GUriPtr uri(g_uri_parse(written.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri) {
        throw AccountOriginError("\"" + written + "\" is not a web address");
    }
    GCharPtr scheme(g_ascii_strdown(g_uri_get_scheme(uri.get()), -1));
    if (std::string_view(scheme.get()) != "https") {
        throw AccountOriginError("the account service must be reached over https");
    }
    const char* host = g_uri_get_host(uri.get());
    if (!hasText(host)) {
        throw AccountOriginError("the address names no host");
    }
    if (!isPlainHost(host)) {
        throw AccountOriginError("the host name holds characters a host name cannot have");
    }
    if (g_uri_get_userinfo(uri.get()) != nullptr) {
        throw AccountOriginError("the address must not carry a user name or password");
    }
    const std::string_view path = g_uri_get_path(uri.get());
    if ((!path.empty() && path != "/") || g_uri_get_query(uri.get()) != nullptr ||
        g_uri_get_fragment(uri.get()) != nullptr) {
        throw AccountOriginError(
            "the address must be an origin alone, without a path, query "
            "or fragment");
    }
    int port = g_uri_get_port(uri.get());
    // g_uri_get_port gives -1 when no port is written, and -1 passes this check.
    if (port == 0 || port > largestPort) {
        throw AccountOriginError("the port must lie between 1 and 65535");
    }
    if (port == httpsPort) {
        port = -1;
    }
    GCharPtr lowerHost(g_ascii_strdown(host, -1));
    // The empty path makes the result end at the host or port, which drops any final "/".
    GCharPtr origin(g_uri_join(G_URI_FLAGS_NONE, "https", nullptr, lowerHost.get(), port, "",
                               nullptr, nullptr));
    return origin.get();
}

}  // namespace quillfern
