#pragma once

namespace quillfern {

// Installs the style of the main menu, the settings page, the list pages and the share popover
// on the default display, once. Colours come from the theme's named colours, so light and dark
// follow the application's theme.
void installMenuStyle();

}  // namespace quillfern
