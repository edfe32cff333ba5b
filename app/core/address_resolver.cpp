#include "core/address_resolver.h"

#include <glib.h>

#include <optional>

#include "async/g_char_ptr.h"
#include "async/g_uri_ptr.h"

namespace quillfern {
namespace {

constexpr std::string_view fullWidthColon = "\xEF\xBC\x9A";  // U+FF1A

// Text from outside (the command line, a stored tab) may hold any bytes; everything after this
// works on valid UTF-8, with U+FFFD in place of each bad sequence and of each NUL.
std::string validUtf8(std::string_view text) {
    GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return valid.get();
}

// Unicode White_Space: a typed or pasted address loses all of it at both ends. The account
// service's names and the reader's text are trimmed by sets of their own (see `trimmed` in
// account/browser_account_service.cpp and tools/reader_mode.cpp).
bool isWhiteSpace(gunichar c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trimmed(std::string_view text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && isWhiteSpace(g_utf8_get_char(begin))) {
        begin = g_utf8_next_char(begin);
    }
    const char* last = end;
    while (last > begin) {
        const char* previous = g_utf8_find_prev_char(begin, last);
        if (previous == nullptr || !isWhiteSpace(g_utf8_get_char(previous))) {
            break;
        }
        last = previous;
    }
    return {begin, static_cast<std::size_t>(last - begin)};
}

std::string normalised(std::string_view text) {
    std::string valid = validUtf8(text);
    std::string result(trimmed(valid));
    for (auto at = result.find(fullWidthColon); at != std::string::npos;
         at = result.find(fullWidthColon, at + 1)) {
        result.replace(at, fullWidthColon.size(), ":");
    }
    return result;
}

// A host that still holds white space or control characters once decoded is a typing slip,
// not a server name; such text is better searched for.
bool plausibleHost(const char* host) {
    if (host == nullptr || *host == '\0') {
        return false;
    }
    for (const char* c = host; *c != '\0'; ++c) {
        auto byte = static_cast<unsigned char>(*c);
        if (byte <= 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

// The typed http(s) address written out again in normal form, with scheme and host in lower
// case; none when the text is no such address.
std::optional<std::string> webAddress(const std::string& text) {
    // Escapes stay as typed: decoding them would change what the address means (an escaped "/"
    // or "&" inside a query value would become a separator).
    GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!uri) {
        return std::nullopt;
    }
    GCharPtr scheme(g_ascii_strdown(g_uri_get_scheme(uri.get()), -1));
    if (std::string_view(scheme.get()) != "http" && std::string_view(scheme.get()) != "https") {
        return std::nullopt;
    }
    if (!plausibleHost(g_uri_get_host(uri.get()))) {
        return std::nullopt;
    }
    GCharPtr host(g_ascii_strdown(g_uri_get_host(uri.get()), -1));
    GUriPtr lowered(g_uri_build(G_URI_FLAGS_ENCODED, scheme.get(), g_uri_get_userinfo(uri.get()),
                                host.get(), g_uri_get_port(uri.get()), g_uri_get_path(uri.get()),
                                g_uri_get_query(uri.get()), g_uri_get_fragment(uri.get())));
    GCharPtr written(g_uri_to_string(lowered.get()));
    return std::string(written.get());
}

bool looksLikeDomain(std::string_view text) {
    return text.find(' ') == std::string_view::npos && text.find('.') != std::string_view::npos &&
           !text.starts_with('.');
}

std::string searchAddress(std::string_view text, std::string_view searchEngine) {
    std::string_view host =
        searchEngine == "Bing" ? QUILLFERN_BING_SEARCH_HOST : QUILLFERN_GOOGLE_SEARCH_HOST;
    return "https://" + std::string(host) + "/search?q=" + encodeSearchQuery(text);
}

}  // namespace

std::string encodeSearchQuery(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

ResolvedAddress resolveTypedText(std::string_view text, std::string_view searchEngine) {
    std::string typed = normalised(text);
    if (typed.empty()) {
        return {};
    }
    if (typed.starts_with("localhost:") || typed.starts_with("127.0.0.1:")) {
        return {.address = "http://" + typed};
    }
    if (auto address = webAddress(typed)) {
        return {.address = *address};
    }
    if (looksLikeDomain(typed)) {
        return {.address = "https://" + typed};
    }
    return {.address = searchAddress(typed, searchEngine), .isSearch = true};
}

std::string resolveAddress(std::string_view text, std::string_view searchEngine) {
    return resolveTypedText(text, searchEngine).address;
}

}  // namespace quillfern
