#pragma once

#include <cstdint>
#include <string>

#include "model/entry.h"
#include "platform/random_source.h"

namespace quillfern {

// A version-4 random identifier in lower-case text form, as bookmark identity.
std::string newBookmarkId(RandomSource& random);

// Whether the entry has every member `completeBookmarks` gives.
bool hasEverySyncMember(const Entry& bookmark);

// Gives every bookmark entry the sync members it lacks: a new id, no folder, its position as
// sort order, `now` as creation time, the creation time as change time, not deleted. An entry
// that shares its members with the one at its place in `complete`, whose entries all have
// every member, is passed by without a look: a long list is mostly such entries, and looking
// at each would hold the main loop.
void completeBookmarks(EntryList& bookmarks, std::int64_t now, RandomSource& random,
                       const EntryList* complete = nullptr);

}  // namespace quillfern
