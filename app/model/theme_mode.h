#pragma once

#include <optional>
#include <string_view>

namespace quillfern {

// Follow the desktop's light or dark preference, or force one of them.
enum class ThemeMode { system, light, dark };

constexpr std::string_view themeModeName(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::light:
            return "light";
        case ThemeMode::dark:
            return "dark";
        case ThemeMode::system:
            break;
    }
    return "system";
}

// The mode whose name is exactly `name`, or none.
constexpr std::optional<ThemeMode> themeModeNamed(std::string_view name) {
    for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
        if (themeModeName(mode) == name) {
            return mode;
        }
    }
    return std::nullopt;
}

}  // namespace quillfern
