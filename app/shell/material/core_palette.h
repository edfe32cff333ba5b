#pragma once

#include "shell/material/color_math.h"
#include "shell/material/tonal_palette.h"

namespace quillfern::material {

// The six tonal palettes Material 3 derives from one seed colour.
struct CorePalette {
    TonalPalette primary;
    TonalPalette secondary;
    TonalPalette tertiary;
    TonalPalette neutral;
    TonalPalette neutralVariant;
    TonalPalette error;

    static CorePalette fromSeed(Argb seed);
};

}  // namespace quillfern::material
