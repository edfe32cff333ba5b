#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/theme_mode.h"

namespace quillfern {

// What the application root hands the window each time it rebuilds it: the text lookup, the
// interface language and the theme mode the window is drawn with, and the root's setters.
struct HomeEnvironment {
    std::function<std::string(std::string_view key)> t;
    std::string language;
    std::vector<std::string> languages;
    ThemeMode themeMode = ThemeMode::system;
    // Stores the mode and rebuilds the interface.
    std::function<void(ThemeMode)> setMode;
    std::function<void(std::string language)> setLocale;
};

}  // namespace quillfern
