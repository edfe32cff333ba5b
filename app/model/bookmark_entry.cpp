/*
 * Builds a bookmark Entry from its fields in a fixed member order, storing the deleted flag as the
 * text "true" or "false".
 */
#include "model/bookmark_entry.h"

#include <utility>

namespace quillfern {

Entry bookmarkEntry(BookmarkFields fields) {
    return Entry{{"bookmark_id", std::move(fields.id)},
                 {"title", std::move(fields.title)},
                 {"url", std::move(fields.url)},
                 {"folder_id", std::move(fields.folderId)},
                 {"sort_order", std::move(fields.sortOrder)},
                 {"created_at", std::move(fields.createdAt)},
                 {"updated_at", std::move(fields.updatedAt)},
                 {"deleted", fields.deleted ? "true" : "false"}};
}

}  // namespace quillfern
