#pragma once

#include "shell/material/color_math.h"
#include "shell/material/viewing_conditions.h"

namespace quillfern::material {

// A colour's appearance under the standard viewing conditions (CAM16): lightness J, chroma C
// and hue angle h in degrees.
struct Cam16 {
    double j;
    double chroma;
    double hue;

    static Cam16 fromXyz(const Vec3& xyz,
                         const ViewingConditions& conditions = ViewingConditions::standard());
    static Cam16 fromArgb(Argb argb);

    // The XYZ (D65, Y in 0..100) that looks like this; may lie outside the sRGB gamut.
    Vec3 xyz(const ViewingConditions& conditions = ViewingConditions::standard()) const;
};

}  // namespace quillfern::material
