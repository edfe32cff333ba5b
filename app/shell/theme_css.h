#pragma once

#include <string>

#include "shell/material/color_scheme.h"

namespace quillfern {

// A style sheet that gives libadwaita's named colours the roles of a Material colour scheme,
// so every stock widget and every style of ours that names them follows the scheme.
std::string themeCss(const material::ColorScheme& scheme, bool dark);

}  // namespace quillfern
