#include "content/basic_blockers.h"

#include <nlohmann/json.hpp>

namespace quillfern {
namespace {

// The registered domains the networks serve from, dots escaped: DoubleClick, AdSense, Google
// Analytics, AppNexus (Xandr).
constexpr const char* kNetworks[] = {
    R"(doubleclick\.net)",
    R"(googlesyndication\.com)",
    R"(google-analytics\.com)",
    R"(adnxs\.com)",
};

nlohmann::ordered_json ruleFor(const std::string& domain) {
    // Any number of sub-domain labels, then the domain itself and a slash: a look-alike domain
    // or an address with a port does not match.
    return {
        {"trigger",
         {{"url-filter", R"(^https?://([a-z0-9-]+\.)*)" + domain + "/"},
          {"url-filter-is-case-sensitive", false},
          {"load-type", nlohmann::ordered_json::array({"third-party"})}}},
        {"action", {{"type", "block"}}},
    };
}

}  // namespace

const std::string& basicBlockers() {
    static const std::string rules = [] {
        auto list = nlohmann::ordered_json::array();
        for (const char* domain : kNetworks) {
            list.push_back(ruleFor(domain));
        }
        return list.dump();
    }();
    return rules;
}

}  // namespace quillfern
