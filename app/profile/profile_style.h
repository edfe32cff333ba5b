#pragma once

namespace quillfern {

// Installs the profile page's style on the default display, once. Colours are the theme's
// named colours, so the light and dark schemes and the error colour follow the theme.
void installProfileStyle();

}  // namespace quillfern
