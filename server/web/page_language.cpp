/*
 * Chooses a page language from the path's language family and the Accept-Language header. The
 * header becomes lower-case tags ranked by their q weights. The path then decides which tags can
 * count: Japanese is fixed, Chinese only picks its script, and any other path takes the
 * highest-ranked language that has a catalogue.
 */
#include "web/page_language.h"

#include <glib.h>

#include <algorithm>
#include <vector>

namespace quillfern::server {
namespace {

// One header entry; weight is its q value, or 1 when no q is given.
struct Preference {
    std::string tag;  // lower case
    double weight = 1;
};

// The tags of an Accept-Language header, most wanted first (equal weights keep their order).
std::vector<Preference> preferences(const std::string& header) {
    std::vector<Preference> list;
    // At most 32 pieces; everything after the 31st comma stays in the last piece.
    gchar** items = g_strsplit(header.c_str(), ",", 32);
    for (gchar** item = items; *item != nullptr; ++item) {
        gchar** parts = g_strsplit(*item, ";", 2);
        Preference preference{g_strstrip(parts[0])};
        if (parts[1] != nullptr) {
            const char* q = g_strstr_len(parts[1], -1, "q=");
            // A q that does not parse reads as 0, so that entry is dropped below, the same as an
            // explicit q=0.
            preference.weight = q != nullptr ? g_ascii_strtod(q + 2, nullptr) : 1;
        }
        g_strfreev(parts);
        for (char& c : preference.tag) {
            c = g_ascii_tolower(c);
        }
        if (!preference.tag.empty() && preference.weight > 0) {
            list.push_back(std::move(preference));
        }
    }
    g_strfreev(items);
    // "de-CH, fr;q=0.9, en;q=0.9, de;q=0.8" gives de-ch, fr, en, de; fr stays ahead of en because
    // the sort is stable.
    std::stable_sort(list.begin(), list.end(),
                     [](const Preference& a, const Preference& b) { return a.weight > b.weight; });
    return list;
}

std::string primary(const std::string& tag) {
    // The text before the first hyphen, or the whole tag when there is none: zh-hant-tw gives zh.
    return tag.substr(0, tag.find('-'));
}

bool traditionalChinese(const std::string& tag) {
    // Expects lower-case tags. It matches the Hant script or the bare Taiwan, Hong Kong and Macau
    // region tags.
    return tag.starts_with("zh-hant") || tag == "zh-tw" || tag == "zh-hk" || tag == "zh-mo";
}

}  // namespace

std::string pageLanguage(std::string_view pathLanguage, const std::string* acceptLanguage) {
    const auto wanted =
        acceptLanguage != nullptr ? preferences(*acceptLanguage) : std::vector<Preference>{};
    // Japanese has a single catalogue, so the header is not consulted.
    if (pathLanguage == "ja") {
        return "ja";
    }
    if (pathLanguage == "zh") {
        // Only the first Chinese tag in rank order decides. With no Chinese tag at all, Simplified
        // is used.
        for (const Preference& preference : wanted) {
            if (primary(preference.tag) == "zh") {
                return traditionalChinese(preference.tag) ? "zh-TW" : "zh-CN";
            }
        }
        return "zh-CN";
    }
    static const std::vector<std::string> underEnglish{"en", "de", "es", "fr",
                                                       "it", "ko", "pt", "ru"};
    // Any other path, including unmatched ones that arrive as "en", takes the best-ranked listed
    // primary tag. For example, "ja,de;q=0.8" gives de, because ja is not in this list. Portuguese
    // maps to pt-BR, its only catalogue.
    for (const Preference& preference : wanted) {
        const std::string language = primary(preference.tag);
        if (std::find(underEnglish.begin(), underEnglish.end(), language) != underEnglish.end()) {
            return language == "pt" ? "pt-BR" : language;
        }
    }
    return "en";
}

}  // namespace quillfern::server
