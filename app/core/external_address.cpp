#include "core/external_address.h"

#include <glib.h>

#include "async/g_char_ptr.h"
#include "async/g_uri_ptr.h"
#include "model/utf16_text.h"

namespace quillfern {
namespace {

constexpr std::size_t kMaxLength = 4096;

// Escapes in path, query and fragment stay as written: decoding "%2F" into "/" would change
// which resource the address names. The scheme's defaults (port 80 or 443, an empty path)
// are dropped, and the scheme itself comes out in lower case.
constexpr auto kParseFlags =
    static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY |
                           G_URI_FLAGS_ENCODED_FRAGMENT | G_URI_FLAGS_SCHEME_NORMALIZE);

}  // namespace

std::optional<std::string> acceptedExternalAddress(std::string_view text) {
    // A NUL would end the text early for the parser, so that it checked another address.
    if (utf16Length(text) > kMaxLength || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string address(text);
    GUriPtr uri(g_uri_parse(address.c_str(), kParseFlags, nullptr));
    if (!uri) {
        return std::nullopt;
    }
    // The parser gives the scheme in lower case.
    const std::string_view scheme = g_uri_get_scheme(uri.get());
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    const char* host = g_uri_get_host(uri.get());
    if (host == nullptr || *host == '\0') {
        return std::nullopt;
    }
    // Even an empty one: "http://@host" is refused like "http://name@host".
    if (g_uri_get_userinfo(uri.get()) != nullptr) {
        return std::nullopt;
    }
    GCharPtr written(g_uri_to_string(uri.get()));
    return std::string(written.get());
}

}  // namespace quillfern
