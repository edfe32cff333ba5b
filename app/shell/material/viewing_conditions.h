#pragma once

#include "shell/material/color_math.h"

namespace quillfern::material {

// The CAM16 parameters of one viewing environment, derived once. `standard()` is the
// environment Material colour uses: D65 white, a mid-grey (L* 50) background, average surround.
struct ViewingConditions {
    double n;
    double aw;
    double nbb;
    double ncb;
    double c;
    double nc;
    Vec3 rgbD;
    double fl;
    double flRoot;
    double z;

    static ViewingConditions make(const Vec3& whitePoint, double adaptingLuminance,
                                  double backgroundLstar, double surround);
    static const ViewingConditions& standard();
};

// CIE XYZ to the CAM16 cone space and back.
Vec3 cam16RgbOfXyz(const Vec3& xyz);
Vec3 xyzOfCam16Rgb(const Vec3& rgb);

}  // namespace quillfern::material
