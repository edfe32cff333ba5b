/*
 * Encodes text as a QR symbol with libqrencode and writes it as inline SVG markup: a white square,
 * plus one path that holds a unit square for each dark module.
 */
#include "web/qr_svg.h"

#include <qrencode.h>

#include <memory>

#include "web/html.h"

namespace quillfern::server {

std::optional<std::string> qrSvg(const std::string& text, const std::string& accessibleName) {
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code) {
        return std::nullopt;
    }
    constexpr int quiet = 4;
    const int width = code->width;
    const int size = width + 2 * quiet;
    std::string path;
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // Bit 0 of each module byte marks it dark. Each dark module is drawn as a one-unit
            // square, shifted right and down by the quiet zone.
            if (code->data[y * width + x] & 1) {
                path +=
                    "M" + std::to_string(x + quiet) + "," + std::to_string(y + quiet) + "h1v1h-1z";
            }
        }
    }
    // A 21-module symbol gives a 29-unit view box, scaled to 240 pixels. crispEdges keeps
    // neighbouring squares from showing seams.
    const std::string box = std::to_string(size);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"" +
           escapeHtml(accessibleName) + "\" viewBox=\"0 0 " + box + " " + box +
           "\" width=\"240\" height=\"240\" shape-rendering=\"crispEdges\"><rect width=\"" + box +
           "\" height=\"" + box + "\" fill=\"#fff\"/><path fill=\"#000\" d=\"" + path +
           "\"/></svg>";
}

}  // namespace quillfern::server
