/*
 * Filters and adds bookmarks. Entries whose "deleted" member is exactly "true" are hidden. The
 * current tab's page is put at the front as a new entry stamped with the clock's milliseconds, and
 * then the list is stored.
 */
#include "tools/bookmark_page.h"

#include <algorithm>
#include <string>

#include "model/bookmark_entry.h"
#include "sync/bookmark_completion.h"

namespace quillfern {

bool isLiveBookmark(const Entry& bookmark) {
    const std::string* deleted = bookmark.find("deleted");
    // Any other value, or no member at all, keeps the entry live.
    return deleted == nullptr || *deleted != "true";
}

EntryList liveBookmarks(const EntryList& bookmarks) {
    EntryList live;
    live.reserve(bookmarks.size());
    std::ranges::copy_if(bookmarks, std::back_inserter(live), isLiveBookmark);
    return live;
}

void bookmark(BrowserHomeState& state, Clock& clock, RandomSource& random) {
    const BrowserTab& tab = state.tab();
    if (tab.url.empty() || tab.isPrivate) {
        return;
    }
    // Only live entries count as duplicates, so an address whose bookmark was deleted can be
    // bookmarked again.
    bool known = std::ranges::any_of(state.bookmarks, [&](const Entry& entry) {
        return isLiveBookmark(entry) && entry.value("url") == tab.url;
    });
    if (known) {
        return;
    }
    // One time text serves as both the creation and the update time.
    std::string now = std::to_string(clock.nowMs());
    Entry entry = bookmarkEntry({.id = newBookmarkId(random),
                                 .title = tab.title,
                                 .url = tab.url,
                                 .createdAt = now,
                                 .updatedAt = now});
    state.update([&] { state.bookmarks.insert(state.bookmarks.begin(), std::move(entry)); });
    state.startPersist();
}

}  // namespace quillfern
