#pragma once

#include <string>
#include <string_view>

namespace quillfern {

// The language and region of a POSIX locale, with deprecated codes replaced by the preferred
// values of the IANA language subtag registry ("iw" -> "he", "BU" -> "MM").
struct SystemLocale {
    std::string language;  // lower case, "en" for the C and POSIX locales
    std::string region;    // upper case, empty when the locale names none

    // The language code, followed by "-" and the region code when there is one ("ja-JP").
    std::string tag() const { return region.empty() ? language : language + "-" + region; }

    // Parses a POSIX locale name: language[_REGION][.codeset][@modifier].
    static SystemLocale fromPosix(std::string_view name);
    // The user's preferred locale, from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
    static SystemLocale current();
};

}  // namespace quillfern
