#pragma once

#include <string>

#include "core/browser_home_state.h"
#include "model/theme_mode.h"

namespace quillfern {

// The settings page's changes. Each takes effect at once; the three settings light sync
// carries are marked as changed for it. Choosing the value already set changes nothing.

// Hands the mode to the application root, which stores it and redraws everything.
void chooseThemeMode(BrowserHomeState& state, ThemeMode mode);
void chooseAdBlock(BrowserHomeState& state, bool on);
// "Google" or "Bing".
void chooseSearchEngine(BrowserHomeState& state, std::string engine);
// Not synchronised: only the root stores it.
void chooseLanguage(BrowserHomeState& state, std::string language);

}  // namespace quillfern
