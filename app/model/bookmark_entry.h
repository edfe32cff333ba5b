#pragma once

#include <string>

#include "model/entry.h"

namespace quillfern {

// The members of a bookmark entry, each as the text it is stored as.
struct BookmarkFields {
    std::string id;
    std::string title;
    std::string url;
    std::string folderId;
    std::string sortOrder = "0";
    std::string createdAt;
    std::string updatedAt;
    bool deleted = false;
};

// A complete bookmark entry, its members in the order they are stored and synchronised.
Entry bookmarkEntry(BookmarkFields fields);

}  // namespace quillfern
