/*
 * Maps each colour role to a tone of one of the five core palettes built from the seed. The light
 * scheme puts accents at tone 40 with their on-colours at 100, and containers at 90 under
 * on-colours at 10; the dark scheme mirrors these to 80, 20, 30 and 90, and the neutral background
 * and surface move from 99 to 10.
 */
#include "shell/material/color_scheme.h"

#include "shell/material/core_palette.h"

namespace quillfern::material {

ColorScheme ColorScheme::light(Argb seed) {
    // The palettes are derived on every call; light and dark each build their own from the same
    // seed.
    const auto p = CorePalette::fromSeed(seed);
    // inversePrimary takes tone 80, the tone the dark scheme gives primary, and inverseSurface
    // takes neutral 20, close to the dark surface at 10; shadow and scrim are tone 0 in both
    // schemes.
    return {
        .primary = p.primary.tone(40),
        .onPrimary = p.primary.tone(100),
        .primaryContainer = p.primary.tone(90),
        .onPrimaryContainer = p.primary.tone(10),
        .secondary = p.secondary.tone(40),
        .onSecondary = p.secondary.tone(100),
        .secondaryContainer = p.secondary.tone(90),
        .onSecondaryContainer = p.secondary.tone(10),
        .tertiary = p.tertiary.tone(40),
        .onTertiary = p.tertiary.tone(100),
        .tertiaryContainer = p.tertiary.tone(90),
        .onTertiaryContainer = p.tertiary.tone(10),
        .error = p.error.tone(40),
        .onError = p.error.tone(100),
        .errorContainer = p.error.tone(90),
        .onErrorContainer = p.error.tone(10),
        .background = p.neutral.tone(99),
        .onBackground = p.neutral.tone(10),
        .surface = p.neutral.tone(99),
        .onSurface = p.neutral.tone(10),
        .surfaceVariant = p.neutralVariant.tone(90),
        .onSurfaceVariant = p.neutralVariant.tone(30),
        .outline = p.neutralVariant.tone(50),
        .outlineVariant = p.neutralVariant.tone(80),
        .shadow = p.neutral.tone(0),
        .scrim = p.neutral.tone(0),
        .inverseSurface = p.neutral.tone(20),
        .inverseOnSurface = p.neutral.tone(95),
        .inversePrimary = p.primary.tone(80),
    };
}

ColorScheme ColorScheme::dark(Argb seed) {
    const auto p = CorePalette::fromSeed(seed);
    // Each role's tone reverses relative to light: on-colours at 20 sit dark on bright accents at
    // 80, and inversePrimary at 40 matches the light scheme's primary.
    return {
        .primary = p.primary.tone(80),
        .onPrimary = p.primary.tone(20),
        .primaryContainer = p.primary.tone(30),
        .onPrimaryContainer = p.primary.tone(90),
        .secondary = p.secondary.tone(80),
        .onSecondary = p.secondary.tone(20),
        .secondaryContainer = p.secondary.tone(30),
        .onSecondaryContainer = p.secondary.tone(90),
        .tertiary = p.tertiary.tone(80),
        .onTertiary = p.tertiary.tone(20),
        .tertiaryContainer = p.tertiary.tone(30),
        .onTertiaryContainer = p.tertiary.tone(90),
        .error = p.error.tone(80),
        .onError = p.error.tone(20),
        .errorContainer = p.error.tone(30),
        .onErrorContainer = p.error.tone(90),
        .background = p.neutral.tone(10),
        .onBackground = p.neutral.tone(90),
        .surface = p.neutral.tone(10),
        .onSurface = p.neutral.tone(90),
        .surfaceVariant = p.neutralVariant.tone(30),
        .onSurfaceVariant = p.neutralVariant.tone(80),
        .outline = p.neutralVariant.tone(60),
        .outlineVariant = p.neutralVariant.tone(30),
        .shadow = p.neutral.tone(0),
        .scrim = p.neutral.tone(0),
        .inverseSurface = p.neutral.tone(90),
        .inverseOnSurface = p.neutral.tone(20),
        .inversePrimary = p.primary.tone(40),
    };
}

}  // namespace quillfern::material
