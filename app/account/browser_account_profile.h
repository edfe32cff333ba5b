#pragma once

#include <string>

namespace quillfern {

// The signed-in user as the service last described them.
struct BrowserAccountProfile {
    std::string username;
    std::string emailMasked;

    bool operator==(const BrowserAccountProfile&) const = default;
};

}  // namespace quillfern
