/*
 * Converts between XYZ and the CAM16 appearance values J, chroma and hue under given viewing
 * conditions. fromXyz runs forward: cone responses, per-channel adaptation by `rgbD`, a
 * compressive response, the opponent signals a and b, then hue, lightness and chroma. xyz() runs
 * the same stages backwards from the stored values, and fromArgb chains the sRGB helpers of
 * color_math under the standard conditions.
 */
#include "shell/material/cam16.h"

#include <cmath>
#include <numbers>

namespace quillfern::material {
namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

double eccentricity(double hueRadians) {
    return 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
}

double chromaticInductionFactor(const ViewingConditions& conditions) {
    return std::pow(1.64 - std::pow(0.29, conditions.n), 0.73);
}

}  // namespace

Cam16 Cam16::fromXyz(const Vec3& xyz, const ViewingConditions& conditions) {
    const Vec3 cone = cam16RgbOfXyz(xyz);
    Vec3 adapted{};
    for (std::size_t i = 0; i < 3; ++i) {
        const double discounted = conditions.rgbD[i] * cone[i];
        const double factor = std::pow(conditions.fl * std::abs(discounted) / 100.0, 0.42);
        // The response saturates towards 400 as the input grows; copysign keeps it odd, so a
        // negative cone value, which an out-of-gamut colour can have, maps to a negative response.
        adapted[i] = std::copysign(400.0 * factor / (factor + 27.13), discounted);
    }
    const auto [r, g, b] = adapted;
    const double a = (11.0 * r - 12.0 * g + b) / 11.0;
    const double bb = (r + g - 2.0 * b) / 9.0;
    const double u = (20.0 * r + 20.0 * g + 21.0 * b) / 20.0;
    const double p2 = (40.0 * r + 20.0 * g + b) / 20.0;

    // atan2 gives -180..180 degrees; sanitizedDegrees wraps that into 0..360, so -30 becomes 330.
    const double hue = sanitizedDegrees(std::atan2(bb, a) * kDegreesPerRadian);
    const double achromatic = p2 * conditions.nbb;
    const double j = 100.0 * std::pow(achromatic / conditions.aw, conditions.c * conditions.z);

    const double p1 =
        50000.0 / 13.0 * eccentricity(hue / kDegreesPerRadian) * conditions.nc * conditions.ncb;
    const double t = p1 * std::hypot(a, bb) / (u + 0.305);
    const double alpha = chromaticInductionFactor(conditions) * std::pow(t, 0.9);
    return {j, alpha * std::sqrt(j / 100.0), hue};
}

Cam16 Cam16::fromArgb(Argb argb) {
    return fromXyz(xyzOfLinearRgb(linearRgbOf(argb)));
}

Vec3 Cam16::xyz(const ViewingConditions& conditions) const {
    // Zero chroma or zero J gives alpha 0, hence t, gamma, a and b all 0: a grey with no hue, and
    // no division by a zero J.
    const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / chromaticInductionFactor(conditions), 1.0 / 0.9);
    const double hueRadians = hue / kDegreesPerRadian;

    const double achromatic =
        conditions.aw * std::pow(j / 100.0, 1.0 / conditions.c / conditions.z);
    const double p1 = eccentricity(hueRadians) * (50000.0 / 13.0) * conditions.nc * conditions.ncb;
    const double p2 = achromatic / conditions.nbb;
    const double hueSin = std::sin(hueRadians);
    const double hueCos = std::cos(hueRadians);
    const double gamma =
        23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hueCos + 108.0 * t * hueSin);
    const double a = gamma * hueCos;
    const double b = gamma * hueSin;

    const Vec3 adapted = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                          (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                          (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 cone{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Clamped at 0 once |adapted| reaches 400, where the inverse of the forward response has
        // no value.
        const double base =
            std::max(0.0, 27.13 * std::abs(adapted[i]) / (400.0 - std::abs(adapted[i])));
        const double discounted =
            std::copysign(100.0 / conditions.fl * std::pow(base, 1.0 / 0.42), adapted[i]);
        cone[i] = discounted / conditions.rgbD[i];
    }
    return xyzOfCam16Rgb(cone);
}

}  // namespace quillfern::material
