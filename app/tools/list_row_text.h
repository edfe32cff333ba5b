#pragma once

#include <string>

#include "model/entry.h"

namespace quillfern {

// A list page row's title: the entry's "title", else its "name" (downloads), else "".
std::string listRowTitle(const Entry& entry);
// A list page row's subtitle: the entry's "url", else its "path", else "".
std::string listRowSubtitle(const Entry& entry);

}  // namespace quillfern
