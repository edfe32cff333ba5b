/*
 * Turns a Material colour scheme into libadwaita `@define-color` lines. Each named colour is
 * mapped to a scheme role and written as `#rrggbb`. Shadow colours are written as a translucent
 * `alpha(...)` expression. The result is plain text for a CSS provider to load.
 */
#include "shell/theme_css.h"

#include <cstdio>

namespace quillfern {
namespace {

std::string css(material::Argb argb) {
    char text[8];
    // The mask drops the alpha byte: 0xFF4B79AD prints as "#4b79ad", seven characters plus the
    // terminator, which fills the buffer exactly.
    std::snprintf(text, sizeof text, "#%06x", argb & 0xFFFFFFu);
    return text;
}

std::string shade(material::Argb argb, double alpha) {
    char text[48];
    // A shadow of 0xFF000000 at alpha 0.07 gives "alpha(#000000, 0.07)". The buffer leaves room to
    // spare.
    std::snprintf(text, sizeof text, "alpha(%s, %.2f)", css(argb).c_str(), alpha);
    return text;
}

}  // namespace

std::string themeCss(const material::ColorScheme& s, bool dark) {
    // Shadows need more weight to show on a dark surface.
    const double shadeAlpha = dark ? 0.36 : 0.07;
    // Several names share one role. Accent text and background both take `primary`, destructive
    // and error both take `error`, and the three shade names get the same value.
    const std::pair<const char*, std::string> colours[] = {
        {"accent_color", css(s.primary)},
        {"accent_bg_color", css(s.primary)},
        {"accent_fg_color", css(s.onPrimary)},
        {"destructive_color", css(s.error)},
        {"destructive_bg_color", css(s.error)},
        {"destructive_fg_color", css(s.onError)},
        {"error_color", css(s.error)},
        {"error_bg_color", css(s.error)},
        {"error_fg_color", css(s.onError)},
        {"window_bg_color", css(s.background)},
        {"window_fg_color", css(s.onBackground)},
        {"view_bg_color", css(s.surface)},
        {"view_fg_color", css(s.onSurface)},
        {"headerbar_bg_color", css(s.surface)},
        {"headerbar_fg_color", css(s.onSurface)},
        {"headerbar_border_color", css(s.onSurface)},
        {"headerbar_backdrop_color", css(s.background)},
        {"headerbar_shade_color", shade(s.shadow, shadeAlpha)},
        {"card_bg_color", css(s.surfaceVariant)},
        {"card_fg_color", css(s.onSurfaceVariant)},
        {"card_shade_color", shade(s.shadow, shadeAlpha)},
        {"dialog_bg_color", css(s.surface)},
        {"dialog_fg_color", css(s.onSurface)},
        {"popover_bg_color", css(s.surface)},
        {"popover_fg_color", css(s.onSurface)},
        {"shade_color", shade(s.shadow, shadeAlpha)},
        {"scrollbar_outline_color", css(s.outlineVariant)},
    };
    std::string sheet;
    for (const auto& [name, value] : colours) {
        // Each pair becomes one line in table order, for example "@define-color accent_color
        // #4b79ad;".
        sheet += "@define-color " + std::string(name) + " " + value + ";\n";
    }
    return sheet;
}

}  // namespace quillfern
