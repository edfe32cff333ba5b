#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quillfern {

// The origin ("https://example.org:8443") of an http or https address in lower case, "" for
// any other text: the pages whose icons stand in for each other.
std::string iconOrigin(std::string_view url);

// What is known of the icons of web pages while the engine's icon database is asked about
// them, one page at a time and answering later. A page shows its own icon; until it has one,
// the icon found last for another page of its origin, as sites mostly use one icon for all
// their pages.
template <typename Icon>
class SiteIconCache {
  public:
    // The icon to show for `url`, none while neither the page nor its origin has one.
    std::optional<Icon> icon(const std::string& url) const {
        if (auto page = _pages.find(url); page != _pages.end() && page->second.icon) {
            return page->second.icon;
        }
        if (auto site = _origins.find(iconOrigin(url)); site != _origins.end()) {
            return site->second;
        }
        return std::nullopt;
    }

    // True when the database should be asked about `url`: a web address not asked about yet
    // (or forgotten since). From then on it counts as asked.
    bool startLookup(const std::string& url) {
        if (iconOrigin(url).empty()) {
            return false;
        }
        Page& page = _pages[url];
        return !std::exchange(page.asked, true);
    }

    // What the database answered for `url`: its icon, or none.
    // A page forgotten while it was being asked about is asked again all the same: the answer
    // may predate the change.
    void found(const std::string& url, std::optional<Icon> icon) {
        if (icon) {
            _origins.insert_or_assign(iconOrigin(url), *icon);
        }
        _pages[url].icon = std::move(icon);
    }

    // The page's icon changed in the database: the next `startLookup` asks again. What it
    // showed stays until then.
    void forget(const std::string& url) {
        if (auto page = _pages.find(url); page != _pages.end()) {
            page->second.asked = false;
        }
    }

  private:
    struct Page {
        bool asked = false;
        std::optional<Icon> icon;
    };
    std::unordered_map<std::string, Page> _pages;
    std::unordered_map<std::string, Icon> _origins;
};

}  // namespace quillfern
