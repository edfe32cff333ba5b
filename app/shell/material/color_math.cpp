/*
 * Converts between 8-bit sRGB, linear RGB and XYZ scaled to 0..100, and between Y and L*. Channels
 * pass through the sRGB transfer curve, the colour-space step multiplies by a fixed 3x3 matrix
 * each way, and L* uses a cube root above a small threshold with a linear segment below it.
 */
#include "shell/material/color_math.h"

#include <algorithm>
#include <cmath>

namespace quillfern::material {
namespace {

// sRGB primaries with the D65 white point (IEC 61966-2-1).
constexpr std::array<Vec3, 3> kLinearRgbToXyz = {{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};
constexpr std::array<Vec3, 3> kXyzToLinearRgb = {{
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335},
}};

constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

Vec3 multiply(const std::array<Vec3, 3>& matrix, const Vec3& v) {
    Vec3 result{};
    for (std::size_t row = 0; row < 3; ++row) {
        result[row] = matrix[row][0] * v[0] + matrix[row][1] * v[1] + matrix[row][2] * v[2];
    }
    return result;
}

double linearized(std::uint32_t component) {
    // Example: 255 gives 1.0, the power branch keeps 1.0, and the result is 100; 0 stays 0.
    const double normalized = component / 255.0;
    const double linear = normalized <= 0.040449936 ? normalized / 12.92
                                                    : std::pow((normalized + 0.055) / 1.055, 2.4);
    return linear * 100.0;
}

std::uint32_t delinearized(double linear) {
    const double normalized = linear / 100.0;
    const double encoded = normalized <= 0.0031308
                               ? normalized * 12.92
                               : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    // Out-of-range values are clamped per channel after rounding, so a negative component becomes
    // 0 and one above 100 becomes 255.
    return static_cast<std::uint32_t>(std::clamp(std::round(encoded * 255.0), 0.0, 255.0));
}

double labF(double t) {
    // Below kEpsilon the linear segment replaces the cube root near black; labInverseF makes the
    // same choice on the cubed value.
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

double labInverseF(double ft) {
    const double cubed = ft * ft * ft;
    return cubed > kEpsilon ? cubed : (116.0 * ft - 16.0) / kKappa;
}

}  // namespace

Vec3 linearRgbOf(Argb argb) {
    return {linearized((argb >> 16) & 0xFF), linearized((argb >> 8) & 0xFF),
            linearized(argb & 0xFF)};
}

Argb argbOfLinearRgb(const Vec3& linear) {
    return 0xFF000000u | delinearized(linear[0]) << 16 | delinearized(linear[1]) << 8 |
           delinearized(linear[2]);
}

Vec3 xyzOfLinearRgb(const Vec3& linear) {
    return multiply(kLinearRgbToXyz, linear);
}

Vec3 linearRgbOfXyz(const Vec3& xyz) {
    return multiply(kXyzToLinearRgb, xyz);
}

double lstarOfY(double y) {
    return 116.0 * labF(y / 100.0) - 16.0;
}

double yOfLstar(double lstar) {
    return 100.0 * labInverseF((lstar + 16.0) / 116.0);
}

Argb argbOfLstar(double lstar) {
    const double y = yOfLstar(lstar);
    // Equal linear components give a neutral grey; L* 50 gives Y of about 18.4 in each channel.
    return argbOfLinearRgb({y, y, y});
}

double lstarOfArgb(Argb argb) {
    return lstarOfY(xyzOfLinearRgb(linearRgbOf(argb))[1]);
}

double sanitizedDegrees(double degrees) {
    const double wrapped = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its input, so -30 stays -30 and is moved to 330, while 370 gives 10.
    return wrapped < 0.0 ? wrapped + 360.0 : wrapped;
}

}  // namespace quillfern::material
