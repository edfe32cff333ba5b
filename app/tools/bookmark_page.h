#pragma once

#include "core/browser_home_state.h"
#include "model/entry.h"
#include "platform/clock.h"
#include "platform/random_source.h"

namespace quillfern {

// A bookmark counts unless synchronisation marked it deleted.
bool isLiveBookmark(const Entry& bookmark);
// A copy of `bookmarks` without the entries marked deleted, in the same order.
EntryList liveBookmarks(const EntryList& bookmarks);

// Puts the current page at the front of the bookmarks, with the members synchronisation needs,
// and starts storing the list. Refused silently on the start page, in a private tab, and for
// an address a live bookmark already has.
void bookmark(BrowserHomeState& state, Clock& clock, RandomSource& random);

}  // namespace quillfern
