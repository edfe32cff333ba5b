#include "shell/material/hct.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "shell/material/cam16.h"

namespace quillfern::material {
namespace {

// Bisection steps: 2^-40 of the search range is far below what an 8-bit channel resolves.
constexpr int kSteps = 40;
// Linear RGB may overshoot the cube by this much from floating-point error alone.
constexpr double kGamutTolerance = 1e-7;

// Linear RGB of the colour with CAM16 hue and chroma whose relative luminance is `y`.
// Y grows with J at a fixed hue and chroma, so bisecting J finds it.
Vec3 linearRgbAtLuminance(double hue, double chroma, double y) {
    double low = 0.0;
    double high = 100.0;
    Vec3 xyz{};
    for (int step = 0; step < kSteps; ++step) {
        const double j = (low + high) / 2.0;
        xyz = Cam16{j, chroma, hue}.xyz();
        (xyz[1] < y ? low : high) = j;
    }
    return linearRgbOfXyz(xyz);
}

bool inGamut(const Vec3& linear) {
    for (double component : linear) {
        if (component < -kGamutTolerance || component > 100.0 + kGamutTolerance) {
            return false;
        }
    }
    return true;
}

double hueDistance(double a, double b) {
    const double difference = std::abs(a - b);
    return std::min(difference, 360.0 - difference);
}

double hueOfLinearRgb(const Vec3& linear) {
    return Cam16::fromXyz(xyzOfLinearRgb(linear)).hue;
}

Vec3 lerp(const Vec3& from, const Vec3& to, double amount) {
    return {from[0] + (to[0] - from[0]) * amount, from[1] + (to[1] - from[1]) * amount,
            from[2] + (to[2] - from[2]) * amount};
}

// The corners of the polygon where the plane of luminance `y` cuts the linear RGB cube, in
// order around it.
std::vector<Vec3> gamutSliceCorners(double y) {
    constexpr Vec3 kLuminance = {0.2126, 0.7152, 0.0722};
    std::vector<Vec3> corners;
    for (std::size_t free = 0; free < 3; ++free) {
        const std::size_t first = (free + 1) % 3;
        const std::size_t second = (free + 2) % 3;
        for (double a : {0.0, 100.0}) {
            for (double b : {0.0, 100.0}) {
                const double value =
                    (y - kLuminance[first] * a - kLuminance[second] * b) / kLuminance[free];
                if (value >= 0.0 && value <= 100.0) {
                    Vec3 corner{};
                    corner[free] = value;
                    corner[first] = a;
                    corner[second] = b;
                    corners.push_back(corner);
                }
            }
        }
    }
    // Order by angle around the centre, seen along the grey axis.
    Vec3 centre{};
    for (const auto& corner : corners) {
        for (std::size_t i = 0; i < 3; ++i) {
            centre[i] += corner[i] / static_cast<double>(corners.size());
        }
    }
    const auto angle = [&](const Vec3& p) {
        const double u = (p[0] - centre[0]) - (p[1] - centre[1]);
        const double v = (p[0] - centre[0]) + (p[1] - centre[1]) - 2.0 * (p[2] - centre[2]);
        return std::atan2(v, std::sqrt(3.0) * u);
    };
    std::ranges::sort(corners, {}, angle);
    return corners;
}

// When the colours of a hue at this luminance all lie outside the gamut (near black and
// white the achromatic point itself can), the colour on the edge of the gamut whose hue comes
// closest.
Vec3 nearestHueOnGamutEdge(double hue, double y) {
    constexpr int kSamplesPerSide = 64;
    const auto corners = gamutSliceCorners(y);
    Vec3 best = {y, y, y};
    double bestDistance = 360.0;
    for (std::size_t side = 0; side < corners.size(); ++side) {
        const auto& from = corners[side];
        const auto& to = corners[(side + 1) % corners.size()];
        const auto distanceAt = [&](double amount) {
            return hueDistance(hueOfLinearRgb(lerp(from, to, amount)), hue);
        };
        for (int sample = 0; sample <= kSamplesPerSide; ++sample) {
            if (distanceAt(static_cast<double>(sample) / kSamplesPerSide) >= bestDistance) {
                continue;
            }
            // Narrow down between the neighbouring samples.
            double low = std::max(0.0, (sample - 1.0) / kSamplesPerSide);
            double high = std::min(1.0, (sample + 1.0) / kSamplesPerSide);
            for (int step = 0; step < kSteps; ++step) {
                const double left = low + (high - low) / 3.0;
                const double right = high - (high - low) / 3.0;
                if (distanceAt(left) < distanceAt(right)) {
                    high = right;
                } else {
                    low = left;
                }
            }
            best = lerp(from, to, (low + high) / 2.0);
            bestDistance = distanceAt((low + high) / 2.0);
        }
    }
    return best;
}

}  // namespace

Hct Hct::fromArgb(Argb argb) {
    const auto cam = Cam16::fromArgb(argb);
    return {cam.hue, cam.chroma, lstarOfArgb(argb)};
}

Argb Hct::solve(double hue, double chroma, double tone) {
    // Black, white and greys have no hue to keep.
    if (chroma < 1e-4 || tone < 1e-4 || tone > 100.0 - 1e-4) {
        return argbOfLstar(tone);
    }
    hue = sanitizedDegrees(hue);
    const double y = yOfLstar(tone);
    const auto wanted = linearRgbAtLuminance(hue, chroma, y);
    if (inGamut(wanted)) {
        return argbOfLinearRgb(wanted);
    }
    // At a fixed hue and luminance the colours inside the gamut are those up to one chroma;
    // bisect for it.
    double low = 0.0;
    double high = chroma;
    std::optional<Vec3> best;
    for (int step = 0; step < kSteps; ++step) {
        const double middle = (low + high) / 2.0;
        const auto candidate = linearRgbAtLuminance(hue, middle, y);
        if (inGamut(candidate)) {
            best = candidate;
            low = middle;
        } else {
            high = middle;
        }
    }
    return argbOfLinearRgb(best ? *best : nearestHueOnGamutEdge(hue, y));
}

}  // namespace quillfern::material
