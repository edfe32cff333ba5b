#pragma once

#include <cstdint>
#include <string>

#include "model/entry.h"
#include "platform/random_source.h"

namespace quillfern {

// A version-4 random identifier in lower-case text form, as bookmark identity.
std::string newBookmarkId(RandomSource& random);

// Gives every bookmark entry the sync members it lacks: a new id, no folder, its position as
// sort order, `now` as creation time, the creation time as change time, not deleted.
void completeBookmarks(EntryList& bookmarks, std::int64_t now, RandomSource& random);

}  // namespace quillfern
