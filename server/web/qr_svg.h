#pragma once

#include <optional>
#include <string>

namespace quillfern::server {

// The QR code of `text` drawn as an SVG image (one path of dark modules, a quiet zone of four),
// or none when the text does not fit a QR code.
std::optional<std::string> qrSvg(const std::string& text, const std::string& accessibleName);

}  // namespace quillfern::server
