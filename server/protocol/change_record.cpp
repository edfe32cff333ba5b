/*
 * Validates one pushed change record and rebuilds it as the item the log stores. readChangeRecord
 * checks the envelope, an object with an object "value" and a text "kind", and hands the value to
 * bookmark or preference. The typed readers text, integer and boolean all throw through invalid,
 * so every failure becomes the same 400 "change_invalid". Each kind copies only its known members
 * into a fresh ordered object, so members the client added are dropped and the member order is the
 * code's own.
 */
#include "protocol/change_record.h"

#include <glib.h>

#include <memory>
#include <regex>

#include "protocol/api_error.h"

namespace quillfern::server {
namespace {

constexpr std::size_t maxUrlUnits = 2048;
constexpr std::size_t maxTitleUnits = 300;
constexpr std::size_t maxFolderIdBytes = 256;

[[noreturn]] void invalid() {
    throw ApiError(400, "change_invalid");
}

// Length in UTF-16 code units, the unit in which browsers count title and address limits.
std::size_t utf16Units(const std::string& text) {
    // Each byte that is not a UTF-8 continuation byte starts a character; four-byte sequences need
    // a surrogate pair. Example: "é" is 2 bytes and 1 unit, and a 4-byte emoji is 2 units.
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xc0) != 0x80) {
            units += c >= 0xf0 ? 2 : 1;
        }
    }
    return units;
}

const std::string& text(const Json& object, const char* name) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_string()) {
        invalid();
    }
    return member->get_ref<const std::string&>();
}

std::int64_t integer(const Json& object, const char* name) {
    const auto member = object.find(name);
    if (member == object.end() || !(member->is_number_integer())) {
        invalid();
    }
    // nlohmann's integer test also accepts unsigned values, so values above INT64_MAX are refused
    // here rather than wrapped negative.
    if (member->is_number_unsigned() && member->get<std::uint64_t>() > INT64_MAX) {
        invalid();
    }
    return member->get<std::int64_t>();
}

bool boolean(const Json& object, const char* name) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_boolean()) {
        invalid();
    }
    return member->get<bool>();
}

bool webAddress(const std::string& url) {
    // A UTF-16 unit takes at most 3 UTF-8 bytes, so more than 6144 bytes is already over 2048
    // units; the byte test rejects those before any counting.
    if (url.size() > maxUrlUnits * 3 || utf16Units(url) > maxUrlUnits) {
        return false;
    }
    std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
        g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr), &g_uri_unref);
    if (!uri) {
        return false;
    }
    const std::string scheme = g_uri_get_scheme(uri.get());
    const char* host = g_uri_get_host(uri.get());
    // The scheme is compared case-insensitively, and an address with user information is refused
    // even if its scheme and host pass.
    return (g_ascii_strcasecmp(scheme.c_str(), "http") == 0 ||
            g_ascii_strcasecmp(scheme.c_str(), "https") == 0) &&
           host != nullptr && *host != '\0' && g_uri_get_userinfo(uri.get()) == nullptr;
}

SyncItem bookmark(const Json& value) {
    static const std::regex idPattern("^[a-fA-F0-9-]{36}$");
    const std::string& id = text(value, "bookmark_id");
    if (!std::regex_match(id, idPattern)) {
        invalid();
    }
    const std::string& title = text(value, "title");
    const std::string& url = text(value, "url");
    const std::string& folderId = text(value, "folder_id");
    const std::int64_t sortOrder = integer(value, "sort_order");
    const std::int64_t createdAt = integer(value, "created_at");
    const std::int64_t updatedAt = integer(value, "updated_at");
    const bool deleted = boolean(value, "deleted");
    // Only updated_at must be non-negative; created_at and sort_order may be any 64-bit value.
    if (utf16Units(title) > maxTitleUnits || folderId.size() > maxFolderIdBytes || updatedAt < 0) {
        invalid();
    }
    // A deleted bookmark's url must still be text, but its form is not checked.
    if (!deleted && !webAddress(url)) {
        invalid();
    }
    Json stored = {{"bookmark_id", id},       {"title", title},          {"url", url},
                   {"folder_id", folderId},   {"sort_order", sortOrder}, {"created_at", createdAt},
                   {"updated_at", updatedAt}, {"deleted", deleted}};
    // The stored text is the whole envelope, kind and value, serialized again from the checked
    // members.
    return {"bookmark", id, updatedAt, Json{{"kind", "bookmark"}, {"value", stored}}.dump()};
}

SyncItem preference(const Json& value) {
    const std::string& key = text(value, "key");
    const auto given = value.find("value");
    if (given == value.end()) {
        invalid();
    }
    bool fits = false;
    if (key == "theme") {
        // The "value" type depends on the key; an unknown key leaves fits false and is refused.
        fits = given->is_string() && (*given == "system" || *given == "light" || *given == "dark");
    } else if (key == "search_engine") {
        fits = given->is_string() && (*given == "google" || *given == "bing");
    } else if (key == "ad_block") {
        fits = given->is_boolean();
    }
    const std::int64_t updatedAt = integer(value, "updated_at");
    if (!fits || updatedAt < 0) {
        invalid();
    }
    Json stored = {{"key", key}, {"value", *given}, {"updated_at", updatedAt}};
    return {"preference", key, updatedAt, Json{{"kind", "preference"}, {"value", stored}}.dump()};
}

}  // namespace

SyncItem readChangeRecord(const Json& record) {
    if (!record.is_object()) {
        invalid();
    }
    // The value is checked before the kind, so a record lacking either fails the same way.
    const auto value = record.find("value");
    if (value == record.end() || !value->is_object()) {
        invalid();
    }
    const std::string& kind = text(record, "kind");
    SyncItem item;
    if (kind == "bookmark") {
        item = bookmark(*value);
    } else if (kind == "preference") {
        item = preference(*value);
    } else {
        invalid();
    }
    // Measured after rebuilding, so the cap applies to exactly the text that is stored.
    if (item.record.size() > maxRecordBytes) {
        invalid();
    }
    return item;
}

}  // namespace quillfern::server
