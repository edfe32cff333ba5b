#include "shell/material/core_palette.h"

#include <algorithm>

#include "shell/material/hct.h"

namespace quillfern::material {

CorePalette CorePalette::fromSeed(Argb seed) {
    const auto [hue, chroma, tone] = Hct::fromArgb(seed);
    // A dull seed still gives a primary with some colour in it.
    return {
        .primary = {hue, std::max(48.0, chroma)},
        .secondary = {hue, 16.0},
        .tertiary = {hue + 60.0, 24.0},
        .neutral = {hue, 4.0},
        .neutralVariant = {hue, 8.0},
        .error = {25.0, 84.0},
    };
}

}  // namespace quillfern::material
