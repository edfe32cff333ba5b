/*
 * Gives the sRGB colour at any tone of a fixed hue and chroma, through Hct::solve.
 */
#include "shell/material/tonal_palette.h"

#include "shell/material/hct.h"

namespace quillfern::material {

Argb TonalPalette::tone(double tone) const {
    return Hct::solve(_hue, _chroma, tone);
}

}  // namespace quillfern::material
