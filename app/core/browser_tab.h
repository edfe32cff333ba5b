#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace quillfern {

// One tab of the window.
struct BrowserTab {
    // Unique within the window and never reused while it lives.
    std::int64_t id = 0;
    // "" for a blank tab, which shows the start page instead of a web view.
    std::string url;
    // The page's title once it has loaded, the address last navigated to before that.
    std::string title;
    // Private tabs are never stored and their pages leave no history.
    bool isPrivate = false;
    // The stored members this version does not use (a newer one's, say), kept as they were
    // read so that they outlive a session here. An object, or null for none.
    nlohmann::ordered_json otherMembers;

    // The stored form: "id", "url" and "title" in that order, then the other members; privacy
    // is not part of it.
    nlohmann::ordered_json toJson() const;

    bool operator==(const BrowserTab&) const = default;
};

}  // namespace quillfern
