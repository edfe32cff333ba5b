/*
 * Parses a download address with GLib's URI parser and decodes its last path segment once, keeping
 * the raw bytes. `fileName` and `displayName` then clean that segment each in their own way: a
 * strict ASCII name for saving and a UTF-8 name for showing.
 */
#include "content/download_address.h"

#include <glib.h>

#include "async/g_bytes_ptr.h"
#include "async/g_char_ptr.h"
#include "async/g_uri_ptr.h"
#include "model/utf16_text.h"

namespace quillfern {
namespace {

constexpr const char* kFallbackName = "download";

bool isNameUnit(char16_t unit) {
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
           (unit >= u'0' && unit <= u'9') || unit == u'.' || unit == u'_' || unit == u'-';
}

// The last segment of an encoded path, decoded on its own so that an encoded "/" stays part
// of it; none when an escape is malformed.
std::optional<std::string> lastSegmentOf(const char* encodedPath) {
    std::string path = encodedPath != nullptr ? encodedPath : "";
    // For example "/a/b%2Fc.zip" gives "b%2Fc.zip", which decodes to "b/c.zip". An empty path or a
    // trailing "/" gives "".
    std::string segment =
        path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // This yields null for a malformed escape such as "%zz". With no illegal characters given,
    // every decoded byte is accepted.
    GBytesPtr bytes(g_uri_unescape_bytes(segment.c_str(), -1, nullptr, nullptr));
    if (!bytes) {
        return std::nullopt;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data != nullptr ? data : "", size);
}

}  // namespace

std::optional<DownloadAddress> DownloadAddress::parse(const std::string& text) {
    // `G_URI_FLAGS_ENCODED` keeps the path percent-encoded, so the split on "/" happens before
    // decoding.
    GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!uri) {
        return std::nullopt;
    }
    std::string scheme = g_uri_get_scheme(uri.get());
    auto segment = lastSegmentOf(g_uri_get_path(uri.get()));
    // An empty segment is accepted; only a malformed escape or another scheme rejects the address.
    if ((scheme != "http" && scheme != "https") || !segment) {
        return std::nullopt;
    }
    return DownloadAddress(text, std::move(*segment));
}

std::string DownloadAddress::fileName() const {
    std::string name;
    for (char16_t unit : toUtf16(_lastSegment)) {
        name += isNameUnit(unit) ? static_cast<char>(unit) : '_';
    }
    // "..x" becomes "x". An all-dot name such as "..." gives npos, so `erase` clears it all and
    // the fallback is used.
    name.erase(0, name.find_first_not_of('.'));
    return name.empty() ? kFallbackName : name;
}

std::string DownloadAddress::displayName() const {
    // The host gets it as text, so bytes that are not UTF-8 become U+FFFD.
    GCharPtr valid(
        g_utf8_make_valid(_lastSegment.data(), static_cast<gssize>(_lastSegment.size())));
    std::string name = valid.get();
    for (char& c : name) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    return name.empty() || name == "." || name == ".." ? kFallbackName : name;
}

}  // namespace quillfern
