/*
 * Checks whether a bookmark address may be sent to the account, and turns a bookmark entry into
 * the JSON change record that is pushed. The address check counts length in UTF-16 code units and
 * parses the address with GLib's GUri. The record writes its members in a fixed order, and numeric
 * members are converted by `syncNumber`.
 */
#include "sync/bookmark_record.h"

#include <glib.h>

#include <string>

#include "async/g_uri_ptr.h"
#include "model/utf16_text.h"
#include "sync/sync_number.h"

namespace quillfern {
namespace {

constexpr std::size_t maxUrlLength = 2048;
constexpr std::size_t maxPushedTitleLength = 300;

}  // namespace

bool safeBookmarkUrl(std::string_view url) {
    // GUri reads a C string: an embedded NUL would let it check only the part before it.
    if (utf16Length(url) > maxUrlLength || url.find('\0') != std::string_view::npos) {
        return false;
    }
    // With no flags, g_uri_parse accepts only an absolute URI; relative or malformed text yields
    // null.
    GUriPtr uri(g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri) {
        return false;
    }
    const char* scheme = g_uri_get_scheme(uri.get());
    const char* host = g_uri_get_host(uri.get());
    // The scheme comparison ignores case, so an upper-case "HTTPS" passes. A URI with no host, an
    // empty host, or a user information part fails.
    return (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
           host != nullptr && *host != '\0' && g_uri_get_userinfo(uri.get()) == nullptr;
}

nlohmann::ordered_json bookmarkRecord(const Entry& entry) {
    // Only the exact text "true" marks a record deleted, and such a record carries its title and
    // URL as empty strings.
    const bool deleted = entry.value("deleted") == "true";
    return {
        {"bookmark_id", entry.value("bookmark_id")},
        {"title", deleted ? "" : utf16Prefix(entry.value("title"), maxPushedTitleLength)},
        {"url", deleted ? "" : entry.value("url")},
        {"folder_id", entry.value("folder_id")},
        {"sort_order", syncNumber(entry.find("sort_order"))},
        {"created_at", syncNumber(entry.find("created_at"))},
        {"updated_at", syncNumber(entry.find("updated_at"))},
        {"deleted", deleted},
    };
}

}  // namespace quillfern
