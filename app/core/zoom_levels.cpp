/*
 * Keeps zoom levels in two sorted maps by host: one for normal tabs, written by toJson and read
 * back through set, and one for what private tabs set. A private tab's lookup tries its own map,
 * then the stored one, then 1.0. Stepping snaps to the fixed table with a small tolerance.
 */
#include "core/zoom_levels.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "async/g_char_ptr.h"
#include "async/g_uri_ptr.h"

namespace quillfern {

namespace {

// Levels closer than this are the same step; stored levels may carry rounding.
constexpr double kSameStep = 0.005;

}  // namespace

double ZoomLevels::stepIn(double level) {
    for (double step : kSteps) {
        // With the tolerance, 1.097 counts as the 1.1 step: 1.1 is not above 1.102, so stepping in
        // gives 1.2.
        if (step > level + kSameStep) {
            return step;
        }
    }
    return kSteps.back();
}

double ZoomLevels::stepOut(double level) {
    for (auto step = kSteps.rbegin(); step != kSteps.rend(); ++step) {
        if (*step < level - kSameStep) {
            return *step;
        }
    }
    return kSteps.front();
}

int ZoomLevels::percent(double level) {
    return static_cast<int>(std::lround(level * 100));
}

std::string ZoomLevels::hostOf(std::string_view url) {
    std::string text(url);
    // g_uri_parse needs a NUL-terminated string, hence the copy; an address that fails to parse,
    // or has no host, gives "".
    GUriPtr parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!parsed) {
        return "";
    }
    const char* host = g_uri_get_host(parsed.get());
    if (host == nullptr) {
        return "";
    }
    GCharPtr lower(g_ascii_strdown(host, -1));
    return lower.get();
}

double ZoomLevels::levelFor(std::string_view host, bool isPrivate) const {
    if (isPrivate) {
        if (auto found = _private.find(host); found != _private.end()) {
            return found->second;
        }
    }
    auto found = _stored.find(host);
    return found != _stored.end() ? found->second : 1.0;
}

void ZoomLevels::set(std::string_view host, bool isPrivate, double level) {
    if (host.empty()) {
        return;
    }
    level = std::clamp(level, kSteps.front(), kSteps.back());
    // A private tab's 100 % is kept too: it overrides the stored level of the site.
    if (isPrivate) {
        _private.insert_or_assign(std::string(host), level);
    } else if (std::abs(level - 1.0) < kSameStep) {
        if (auto found = _stored.find(host); found != _stored.end()) {
            _stored.erase(found);
        }
    } else {
        _stored.insert_or_assign(std::string(host), level);
    }
}

std::string ZoomLevels::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [host, level] : _stored) {
        json[host] = level;
    }
    return json.dump();
}

ZoomLevels ZoomLevels::fromJson(std::string_view text) {
    ZoomLevels levels;
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return levels;
    }
    for (const auto& [host, level] : json.items()) {
        if (!level.is_number()) {
            continue;
        }
        double value = level.get<double>();
        // The range is widened by the tolerance so that a stored 0.299 is accepted and then
        // clamped to 0.3 by set.
        if (std::isfinite(value) && value >= kSteps.front() - kSameStep &&
            value <= kSteps.back() + kSameStep) {
            levels.set(host, false, value);
        }
    }
    return levels;
}

}  // namespace quillfern
