#pragma once

#include <array>
#include <cstdint>

// Conversions between sRGB, linear RGB, CIE XYZ (D65, Y in 0..100) and CIE L*.
namespace quillfern::material {

using Argb = std::uint32_t;
using Vec3 = std::array<double, 3>;

// Linear RGB components (0..100) of an opaque sRGB colour.
Vec3 linearRgbOf(Argb argb);
// The opaque sRGB colour of linear RGB components (0..100), each clamped into the cube.
Argb argbOfLinearRgb(const Vec3& linear);

Vec3 xyzOfLinearRgb(const Vec3& linear);
Vec3 linearRgbOfXyz(const Vec3& xyz);

// L* (0..100) of a relative luminance Y (0..100), and back.
double lstarOfY(double y);
double yOfLstar(double lstar);

// The grey of the given L*.
Argb argbOfLstar(double lstar);
double lstarOfArgb(Argb argb);

double sanitizedDegrees(double degrees);

}  // namespace quillfern::material
