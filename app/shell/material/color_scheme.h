#pragma once

#include "shell/material/color_math.h"

namespace quillfern::material {

// The colour roles of a Material 3 scheme, taken from the core palettes of a seed colour.
struct ColorScheme {
    Argb primary;
    Argb onPrimary;
    Argb primaryContainer;
    Argb onPrimaryContainer;
    Argb secondary;
    Argb onSecondary;
    Argb secondaryContainer;
    Argb onSecondaryContainer;
    Argb tertiary;
    Argb onTertiary;
    Argb tertiaryContainer;
    Argb onTertiaryContainer;
    Argb error;
    Argb onError;
    Argb errorContainer;
    Argb onErrorContainer;
    Argb background;
    Argb onBackground;
    Argb surface;
    Argb onSurface;
    Argb surfaceVariant;
    Argb onSurfaceVariant;
    Argb outline;
    Argb outlineVariant;
    Argb shadow;
    Argb scrim;
    Argb inverseSurface;
    Argb inverseOnSurface;
    Argb inversePrimary;

    static ColorScheme light(Argb seed);
    static ColorScheme dark(Argb seed);
};

}  // namespace quillfern::material
