/*
 * Picks the texts for list rows from an entry, preferring one member and falling back to another.
 */
#include "tools/list_row_text.h"

namespace quillfern {

namespace {

std::string firstOf(const Entry& entry, std::string_view key, std::string_view fallbackKey) {
    // A present but empty primary member still wins over the fallback.
    if (const std::string* value = entry.find(key)) {
        return *value;
    }
    return entry.value(fallbackKey);
}

}  // namespace

std::string listRowTitle(const Entry& entry) {
    return firstOf(entry, "title", "name");
}

std::string listRowSubtitle(const Entry& entry) {
    return firstOf(entry, "url", "path");
}

}  // namespace quillfern
