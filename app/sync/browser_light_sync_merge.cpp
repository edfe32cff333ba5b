// How pulled records meet the window's data: the number rule, the address rule, and the merge
// of one pulled bookmark or preference with its conflict and tie rules.
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "account/account_type_error.h"
#include "model/utf16_text.h"
#include "sync/bookmark_index.h"
#include "sync/browser_light_sync.h"

namespace quillfern {
namespace {

using Json = nlohmann::ordered_json;
using UriPtr = std::unique_ptr<GUri, decltype(&g_uri_unref)>;

// Longest accepted bookmark address, counted by utf16Length in UTF-16 code units rather than
// bytes.
constexpr std::size_t maxUrlLength = 2048;
constexpr std::string_view spaces = " \t\n\v\f\r";

// Value of `c` as a digit of `base`, or -1. The result starts at `base` so that any other
// character fails the final test; hex letters fail in base 10 too, as 'a' gives 10, which is not
// below 10.
int digitValue(char c, int base) {
    int value = base;  // not a digit
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

// A JSON integer that fits the browser's 64-bit times; anything else (fractions, texts, numbers
// beyond the range) is none.
std::optional<std::int64_t> int64Of(const Json* value) {
    // An absent member (null pointer) and any non-integer JSON, strings and booleans included,
    // give none.
    if (value == nullptr || !value->is_number_integer()) {
        return std::nullopt;
    }
    // nlohmann keeps large positive integers as unsigned; one above the int64 maximum, such as
    // 2^63, would turn negative through get<std::int64_t>, so it is refused.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    return value->get<std::int64_t>();
}

// How a pulled value is kept in a bookmark entry's texts. Null, fractions, arrays and objects
// have no agreed text form and count as absent, so the entry gets the member's default.
std::string textForm(const Json* value, std::string fallback) {
    if (value == nullptr) {
        return fallback;
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? "true" : "false";
    }
    if (value->is_number_integer()) {
        return value->dump();
    }
    return fallback;
}

const Json* member(const Json& object, std::string_view name) {
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// Accepts exactly 36 characters, each a hex digit or a hyphen; where the hyphens stand is not
// checked.
bool isBookmarkId(const Json* id) {
    if (id == nullptr || !id->is_string()) {
        return false;
    }
    const auto& text = id->get_ref<const std::string&>();
    return text.size() == 36 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return c == '-' || g_ascii_isxdigit(c); });
}

// Any name other than ad_block and theme is held to the two search texts, so callers check that
// the name is synchronised first.
bool fitsPreference(std::string_view name, const Json& value) {
    if (name == "ad_block") {
        return value.is_boolean();
    }
    if (!value.is_string()) {
        return false;
    }
    const auto& text = value.get_ref<const std::string&>();
    if (name == "theme") {
        return text == "system" || text == "light" || text == "dark";
    }
    return text == "google" || text == "bing";
}

}  // namespace

// Reads an entry's text member as a 64-bit integer; absent, blank, malformed or overflowing text
// gives 0. It allows surrounding whitespace, one sign and a lowercase "0x" prefix: " -0x1F " gives
// -31, "0X1F" gives 0.
std::int64_t BrowserLightSync::_number(const std::string* text) {
    if (text == nullptr) {
        return 0;
    }
    std::string_view digits = *text;
    const auto start = digits.find_first_not_of(spaces);
    if (start == std::string_view::npos) {
        return 0;
    }
    digits = digits.substr(start, digits.find_last_not_of(spaces) - start + 1);
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    // Only the lowercase prefix means hex; "0x" alone leaves nothing and gives 0 below.
    if (digits.starts_with("0x")) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty()) {
        return 0;
    }
    // The magnitude may reach 2^63 only for the most negative value.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    for (char c : digits) {
        const int digit = digitValue(c, base);
        // Checks before multiplying that magnitude * base + digit stays within `limit`. In base
        // 10, magnitude 922337203685477580 with digit 8 fails for a positive text but passes for a
        // negative one.
        if (digit < 0 || magnitude > (limit - static_cast<std::uint64_t>(digit)) / base) {
            return 0;
        }
        magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
    }
    if (!negative) {
        return static_cast<std::int64_t>(magnitude);
    }
    // Negating 2^63 as an int64 would overflow, so that one magnitude maps straight to the
    // minimum.
    return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                              : -static_cast<std::int64_t>(magnitude);
}

bool BrowserLightSync::safeBookmarkUrl(std::string_view url) {
    // GUri reads a C string: an embedded NUL would let it check only the part before it.
    if (utf16Length(url) > maxUrlLength || url.find('\0') != std::string_view::npos) {
        return false;
    }
    UriPtr uri(g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr), &g_uri_unref);
    if (!uri) {
        return false;
    }
    const char* scheme = g_uri_get_scheme(uri.get());
    const char* host = g_uri_get_host(uri.get());
    return (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
           host != nullptr && *host != '\0' && g_uri_get_userinfo(uri.get()) == nullptr;
}

// An absent or null "changes" merges nothing. Records that are not objects or lack an object
// "value" are skipped, as are kinds whose sync is off, so one bad record does not stop the page.
void BrowserLightSync::_mergePage(const Json& page) {
    const Json* changes = member(page, "changes");
    if (changes == nullptr || changes->is_null()) {
        return;
    }
    if (!changes->is_array()) {
        throw AccountTypeError("the pulled \"changes\" is not an array");
    }
    // Built on the first bookmark record only: most pages of a preference-only account have none.
    std::optional<BookmarkIndex> index;
    for (const Json& change : *changes) {
        const Json* value = change.is_object() ? member(change, "value") : nullptr;
        if (value == nullptr || !value->is_object()) {
            continue;
        }
        const Json* kind = member(change, "kind");
        if (kind != nullptr && *kind == "bookmark" && _bookmarksEnabled) {
            if (!index) {
                index.emplace(_bookmarks);
            }
            _applyBookmark(*value, *index);
        } else if (kind != nullptr && *kind == "preference" && _preferencesEnabled) {
            _applyPreference(*value);
        }
    }
}

// A record needs a 36-character id, a text url, a boolean deleted and an integer updated_at, and a
// live one also a safe address; otherwise it is ignored.
void BrowserLightSync::_applyBookmark(const Json& value, BookmarkIndex& index) {
    const Json* id = member(value, "bookmark_id");
    const Json* url = member(value, "url");
    const Json* deletedValue = member(value, "deleted");
    if (!isBookmarkId(id) || url == nullptr || !url->is_string() || deletedValue == nullptr ||
        !deletedValue->is_boolean()) {
        return;
    }
    const std::optional<std::int64_t> pulledAt = int64Of(member(value, "updated_at"));
    if (!pulledAt) {
        return;
    }
    const auto& pulledId = id->get_ref<const std::string&>();
    const auto& pulledUrl = url->get_ref<const std::string&>();
    const bool deleted = deletedValue->get<bool>();
    if (!deleted && !safeBookmarkUrl(pulledUrl)) {
        return;
    }

    // The id is tried first; a live record with an unknown id then matches the first live entry of
    // that address, so one address added on two sides becomes one entry. Deletions match by id
    // only.
    std::optional<std::size_t> position = index.firstWithId(pulledId);
    if (!position && !deleted) {
        position = index.firstLiveWithUrl(pulledUrl);
    }
    if (position) {
        Entry& local = _bookmarks[*position];
        // The local time goes through _number, so a missing or malformed one counts as 0 and any
        // record with a positive time replaces the entry. Local "100" against pulled 100 keeps the
        // local entry.
        if (_number(local.find("updated_at")) >= *pulledAt) {
            // The local entry wins, ties included; from now on both sides use the pulled id.
            index.forget(*position, local);
            local.set("bookmark_id", pulledId);
            index.remember(*position, local);
            return;
        }
    } else if (deleted) {
        return;  // a deletion of a bookmark this browser never had leaves no tombstone
    }

    const std::string pulledTime = std::to_string(*pulledAt);
    // The record replaces the whole entry, dropping local members not listed here. Missing or
    // untextual members get "" for title and folder, "0" for sort order and the pulled time for
    // created_at.
    Entry merged{
        {"bookmark_id", pulledId},
        {"title", textForm(member(value, "title"), "")},
        {"url", pulledUrl},
        {"folder_id", textForm(member(value, "folder_id"), "")},
        {"sort_order", textForm(member(value, "sort_order"), "0")},
        {"created_at", textForm(member(value, "created_at"), pulledTime)},
        {"updated_at", pulledTime},
        {"deleted", deleted ? "true" : "false"},
    };
    if (position) {
        index.forget(*position, _bookmarks[*position]);
        _bookmarks[*position] = std::move(merged);
    } else {
        position = _bookmarks.size();
        _bookmarks.push_back(std::move(merged));
    }
    index.remember(*position, _bookmarks[*position]);
}

// A pulled preference is applied only when its key is synchronised, its updated_at is an integer
// newer than the local change time (missing counts as 0), and its value fits the name.
void BrowserLightSync::_applyPreference(const Json& value) {
    const Json* key = member(value, "key");
    if (key == nullptr || !key->is_string()) {
        return;
    }
    const auto& name = key->get_ref<const std::string&>();
    if (std::find(preferenceNames.begin(), preferenceNames.end(), name) == preferenceNames.end()) {
        return;
    }
    const std::optional<std::int64_t> pulledAt = int64Of(member(value, "updated_at"));
    if (!pulledAt) {
        return;
    }
    auto local = _preferenceChangedAt.find(name);
    const std::int64_t localAt = local == _preferenceChangedAt.end() ? 0 : local->second;
    if (localAt >= *pulledAt) {
        return;  // the local value wins, ties included
    }
    const Json* pulled = member(value, "value");
    if (pulled == nullptr || !fitsPreference(name, *pulled)) {
        return;
    }
    _hooks.applyPreference(name, pulled->is_boolean()
                                     ? SyncPreferenceValue(pulled->get<bool>())
                                     : SyncPreferenceValue(pulled->get<std::string>()));
    _preferenceChangedAt[name] = *pulledAt;
}

}  // namespace quillfern
