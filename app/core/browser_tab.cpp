/*
 * Builds a tab's stored JSON: the known members first, then the kept ones in their stored order.
 */
#include "core/browser_tab.h"

namespace quillfern {

nlohmann::ordered_json BrowserTab::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["url"] = url;
    json["title"] = title;
    // Null, the value for no kept members, adds nothing.
    if (otherMembers.is_object()) {
        for (const auto& [key, value] : otherMembers.items()) {
            json[key] = value;
        }
    }
    return json;
}

}  // namespace quillfern
