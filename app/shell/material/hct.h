#pragma once

#include "shell/material/color_math.h"

namespace quillfern::material {

// Hue and chroma of CAM16 with the tone of CIE L*: the colour space Material palettes are
// made in, where tone alone decides contrast.
struct Hct {
    double hue;
    double chroma;
    double tone;

    static Hct fromArgb(Argb argb);

    // The sRGB colour of `hue` and `tone` whose chroma comes closest to `chroma`: exactly that
    // chroma when the gamut allows, otherwise the most the gamut holds at that hue and tone.
    static Argb solve(double hue, double chroma, double tone);
};

}  // namespace quillfern::material
