#pragma once

namespace quillfern {

// Installs the window's style sheet on the default display, once. Colours come from the theme's
// named colours, so the light and dark schemes and the accent follow the application's theme.
void installBrowserStyle();

}  // namespace quillfern
