/*
 * Fills in the sync members a bookmark entry lacks, checks whether an entry has all of them, and
 * makes random bookmark ids. `completeBookmarks` walks the list once and sets only members that
 * are absent, so existing values stay. It skips an entry that shares its members with the entry at
 * the same index of a list already known to be complete. New ids come from `newBookmarkId`, which
 * draws sixteen bytes from the given random source.
 */
#include "sync/bookmark_completion.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace quillfern {
namespace {

// The six members `completeBookmarks` adds. `hasEverySyncMember` counts against this list, so the
// two must change together.
constexpr std::array<std::string_view, 6> syncMembers = {"bookmark_id", "folder_id",  "sort_order",
                                                         "created_at",  "updated_at", "deleted"};

}  // namespace

std::string newBookmarkId(RandomSource& random) {
    std::array<std::byte, 16> bytes;
    random.fill(bytes);
    // Sets the version nibble to 4 and the top variant bits to 10, as the UUID format requires for
    // random identifiers.
    bytes[6] = (bytes[6] & std::byte{0x0F}) | std::byte{0x40};
    bytes[8] = (bytes[8] & std::byte{0x3F}) | std::byte{0x80};
    static constexpr char hex[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 hex digits plus 4
        // dashes, the 36 characters reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id += '-';
        }
        auto value = std::to_integer<unsigned>(bytes[i]);
        id += hex[value >> 4];
        id += hex[value & 0x0F];
    }
    return id;
}

bool hasEverySyncMember(const Entry& bookmark) {
    std::size_t found = 0;
    for (const auto& [key, value] : bookmark.members()) {
        // Keys are unique within an entry, so each counts once.
        if (std::find(syncMembers.begin(), syncMembers.end(), key) != syncMembers.end()) {
            ++found;
        }
    }
    // An entry holding only five of the six returns false, whatever other members it has.
    return found == syncMembers.size();
}

void completeBookmarks(EntryList& bookmarks, std::int64_t now, RandomSource& random,
                       const EntryList* complete) {
    const std::string nowText = std::to_string(now);
    for (std::size_t i = 0; i < bookmarks.size(); ++i) {
        Entry& entry = bookmarks[i];
        // The skip relies on the entry of `complete` at the same index having every member. An
        // index past the end of `complete` is always completed.
        if (complete != nullptr && i < complete->size() &&
            entry.sharesMembersWith((*complete)[i])) {
            continue;
        }
        if (!entry.has("bookmark_id")) {
            entry.set("bookmark_id", newBookmarkId(random));
        }
        if (!entry.has("folder_id")) {
            entry.set("folder_id", "");
        }
        if (!entry.has("sort_order")) {
            // The position becomes text: the third entry, at i = 2, gets "2".
            entry.set("sort_order", std::to_string(i));
        }
        if (!entry.has("created_at")) {
            entry.set("created_at", nowText);
        }
        if (!entry.has("updated_at")) {
            // This runs after `created_at` is filled, so a new entry gets the same time in both.
            // An entry that already had `created_at` takes that value as its change time.
            entry.set("updated_at", entry.value("created_at"));
        }
        if (!entry.has("deleted")) {
            entry.set("deleted", "false");
        }
    }
}

}  // namespace quillfern
