/*
 * Merges the records of one pulled page into the window's data. mergePulledPage checks that
 * "changes" is an array, then sends each bookmark record, with one BookmarkIndex built on the
 * page's first bookmark record, to mergePulledBookmark, and each preference record to
 * mergePulledPreference, whose returned value it hands to the targets' applyPreference. Both
 * merges compare the record's updated_at with the local time and keep the local side on a tie.
 * Records that fail a check are skipped one by one.
 */
#include "sync/pulled_changes.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>

#include "account/account_type_error.h"
#include "model/bookmark_entry.h"
#include "sync/bookmark_record.h"
#include "sync/sync_number.h"

namespace quillfern {
namespace {

using Json = nlohmann::ordered_json;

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

bool isBookmarkId(const Json* id) {
    if (id == nullptr || !id->is_string()) {
        return false;
    }
    const auto& text = id->get_ref<const std::string&>();
    return text.size() == 36 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return c == '-' || g_ascii_isxdigit(c); });
}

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

// Live records need an address that safeBookmarkUrl accepts; deletions skip that check and keep
// whatever url they carry.
void mergePulledBookmark(const Json& value, EntryList& bookmarks, BookmarkIndex& index) {
    const Json* id = member(value, "bookmark_id");
    const Json* url = member(value, "url");
    const Json* deletedValue = member(value, "deleted");
    if (!isBookmarkId(id) || url == nullptr || !url->is_string() || deletedValue == nullptr ||
        !deletedValue->is_boolean()) {
        return;
    }
    const std::optional<std::int64_t> pulledAt = jsonInt64(member(value, "updated_at"));
    if (!pulledAt) {
        return;
    }
    const auto& pulledId = id->get_ref<const std::string&>();
    const auto& pulledUrl = url->get_ref<const std::string&>();
    const bool deleted = deletedValue->get<bool>();
    if (!deleted && !safeBookmarkUrl(pulledUrl)) {
        return;
    }

    // An entry found by id is the same bookmark even when its address has changed; the address
    // fallback joins bookmarks made separately on two sides.
    std::optional<std::size_t> position = index.firstWithId(pulledId);
    if (!position && !deleted) {
        position = index.firstLiveWithUrl(pulledUrl);
    }
    if (position) {
        Entry& local = bookmarks[*position];
        // syncNumber reads the stored text time; a tie keeps the local entry, for example both at
        // 100.
        if (syncNumber(local.find("updated_at")) >= *pulledAt) {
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
    // The local entry is overwritten as a whole by this one.
    Entry merged = bookmarkEntry({.id = pulledId,
                                  .title = textForm(member(value, "title"), ""),
                                  .url = pulledUrl,
                                  .folderId = textForm(member(value, "folder_id"), ""),
                                  .sortOrder = textForm(member(value, "sort_order"), "0"),
                                  .createdAt = textForm(member(value, "created_at"), pulledTime),
                                  .updatedAt = pulledTime,
                                  .deleted = deleted});
    if (position) {
        index.forget(*position, bookmarks[*position]);
        bookmarks[*position] = std::move(merged);
    } else {
        position = bookmarks.size();
        bookmarks.push_back(std::move(merged));
    }
    // Remembered at once, so the next record of the page can find this entry by id or address.
    index.remember(*position, bookmarks[*position]);
}

// The change time is stored here, before the caller applies the returned value.
std::optional<PulledPreference> mergePulledPreference(const Json& value,
                                                      PreferenceChangeTimes& changedAt) {
    const Json* key = member(value, "key");
    if (key == nullptr || !key->is_string()) {
        return std::nullopt;
    }
    const auto& name = key->get_ref<const std::string&>();
    if (!isSyncedPreference(name)) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> pulledAt = jsonInt64(member(value, "updated_at"));
    if (!pulledAt) {
        return std::nullopt;
    }
    auto local = changedAt.find(name);
    // A preference never changed here has time 0, so any positive pulled time wins.
    const std::int64_t localAt = local == changedAt.end() ? 0 : local->second;
    if (localAt >= *pulledAt) {
        return std::nullopt;  // the local value wins, ties included
    }
    const Json* pulled = member(value, "value");
    if (pulled == nullptr || !fitsPreference(name, *pulled)) {
        return std::nullopt;
    }
    changedAt[name] = *pulledAt;
    return PulledPreference{name, pulled->is_boolean()
                                      ? SyncPreferenceValue(pulled->get<bool>())
                                      : SyncPreferenceValue(pulled->get<std::string>())};
}

// Each kind is merged only when its target is set; the bookmark index is shared across the page's
// bookmark records and built once.
void mergePulledPage(const Json& page, const PulledPageTargets& targets) {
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
        if (kind != nullptr && *kind == "bookmark" && targets.bookmarks != nullptr) {
            if (!index) {
                index.emplace(*targets.bookmarks);
            }
            mergePulledBookmark(*value, *targets.bookmarks, *index);
        } else if (kind != nullptr && *kind == "preference" && targets.preferenceTimes != nullptr) {
            if (auto pulled = mergePulledPreference(*value, *targets.preferenceTimes)) {
                // Applied per record, so a later record of the same key on this page is compared
                // against the time just stored.
                targets.applyPreference(pulled->name, pulled->value);
            }
        }
    }
}

}  // namespace quillfern
