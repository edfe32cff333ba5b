#include "sync/bookmark_completion.h"

#include <array>
#include <cstddef>

namespace quillfern {

std::string newBookmarkId(RandomSource& random) {
    std::array<std::byte, 16> bytes;
    random.fill(bytes);
    bytes[6] = (bytes[6] & std::byte{0x0F}) | std::byte{0x40};
    bytes[8] = (bytes[8] & std::byte{0x3F}) | std::byte{0x80};
    static constexpr char hex[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id += '-';
        }
        auto value = std::to_integer<unsigned>(bytes[i]);
        id += hex[value >> 4];
        id += hex[value & 0x0F];
    }
    return id;
}

void completeBookmarks(EntryList& bookmarks, std::int64_t now, RandomSource& random) {
    const std::string nowText = std::to_string(now);
    for (std::size_t i = 0; i < bookmarks.size(); ++i) {
        Entry& entry = bookmarks[i];
        if (!entry.has("bookmark_id")) {
            entry.set("bookmark_id", newBookmarkId(random));
        }
        if (!entry.has("folder_id")) {
            entry.set("folder_id", "");
        }
        if (!entry.has("sort_order")) {
            entry.set("sort_order", std::to_string(i));
        }
        if (!entry.has("created_at")) {
            entry.set("created_at", nowText);
        }
        if (!entry.has("updated_at")) {
            entry.set("updated_at", entry.value("created_at"));
        }
        if (!entry.has("deleted")) {
            entry.set("deleted", "false");
        }
    }
}

}  // namespace quillfern
