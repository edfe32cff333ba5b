/*
 * Builds the CAM16 parameters from a white point, adapting luminance, background L* and surround,
 * and converts XYZ to and from the CAM16 cone space. `make` moves the white into cone space first,
 * because the adaptation gains and the white's achromatic response are computed there.
 * `standard()` builds its set once, on the first call, and returns that same object afterwards.
 */
#include "shell/material/viewing_conditions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillfern::material {
namespace {

constexpr std::array<Vec3, 3> kXyzToCam16Rgb = {{
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
}};
constexpr std::array<Vec3, 3> kCam16RgbToXyz = {{
    {1.8620678, -1.0112547, 0.14918678},
    {0.38752654, 0.62144744, -0.00897398},
    {-0.01584150, -0.03412294, 1.0499644},
}};

Vec3 multiply(const std::array<Vec3, 3>& matrix, const Vec3& v) {
    Vec3 result{};
    for (std::size_t row = 0; row < 3; ++row) {
        result[row] = matrix[row][0] * v[0] + matrix[row][1] * v[1] + matrix[row][2] * v[2];
    }
    return result;
}

double lerp(double from, double to, double amount) {
    return from + (to - from) * amount;
}

}  // namespace

Vec3 cam16RgbOfXyz(const Vec3& xyz) {
    return multiply(kXyzToCam16Rgb, xyz);
}

Vec3 xyzOfCam16Rgb(const Vec3& rgb) {
    return multiply(kCam16RgbToXyz, rgb);
}

ViewingConditions ViewingConditions::make(const Vec3& whitePoint, double adaptingLuminance,
                                          double backgroundLstar, double surround) {
    const Vec3 white = cam16RgbOfXyz(whitePoint);
    // Surround 2 gives f = 1.0, which takes the upper branch: c = lerp(0.59, 0.69, 1.0) = 0.69.
    const double f = 0.8 + surround / 10.0;
    const double c =
        f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    const double d = std::clamp(
        f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
    Vec3 rgbD{};
    for (std::size_t i = 0; i < 3; ++i) {
        // The clamp on d keeps each gain between 1 (d = 0, no adaptation) and 100/white[i] (d = 1,
        // the white scaled fully to 100).
        rgbD[i] = d * (100.0 / white[i]) + 1.0 - d;
    }
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    const double n = yOfLstar(backgroundLstar) / whitePoint[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    Vec3 adapted{};
    for (std::size_t i = 0; i < 3; ++i) {
        const double factor = std::pow(fl * rgbD[i] * white[i] / 100.0, 0.42);
        adapted[i] = 400.0 * factor / (factor + 27.13);
    }
    const double aw = (2.0 * adapted[0] + adapted[1] + 0.05 * adapted[2]) * nbb;
    // The values are listed in the struct's field order: nbb fills both nbb and ncb, and f fills
    // nc.
    return {n, aw, nbb, nbb, c, f, rgbD, fl, std::pow(fl, 0.25), z};
}

const ViewingConditions& ViewingConditions::standard() {
    static const ViewingConditions conditions = make(
        {95.047, 100.0, 108.883}, 200.0 / std::numbers::pi * yOfLstar(50.0) / 100.0, 50.0, 2.0);
    return conditions;
}

}  // namespace quillfern::material
