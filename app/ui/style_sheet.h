#pragma once

#include <string_view>

namespace quillfern {

// Adds the style sheet of that name (assets/styles/<name>, compiled into the application's
// resources) to the default display's styles, once per display however often it is asked for;
// each view installs its own sheet when it is first built. The sheets name the theme's colours,
// so they follow light, dark and the accent.
void installStyleSheet(std::string_view name);

}  // namespace quillfern
