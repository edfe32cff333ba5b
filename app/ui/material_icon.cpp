/*
 * Maps Material icon names to glyphs of the icon font and builds labels that draw them.
 * `materialGlyph` strips one style suffix, looks the rest up in a fixed table by linear search and
 * returns the code point as UTF-8. `makeIcon` and `setIcon` both go through it, so an unknown name
 * throws from either.
 */
#include "ui/material_icon.h"

#include <glib.h>

#include <array>
#include <stdexcept>
#include <utility>

namespace quillfern {
namespace {

// Code points from the font package's scss/_variables.scss.
constexpr auto kGlyphs = std::to_array<std::pair<std::string_view, gunichar>>({
    {"add", 0xe145},
    {"arrow_back", 0xe5c4},
    {"arrow_back_ios_new", 0xe2ea},
    {"arrow_forward_ios", 0xe5e1},
    {"bookmark_add", 0xe598},
    {"bookmark_border", 0xe867},
    {"close", 0xe5cd},
    {"content_copy", 0xe14d},
    {"desktop_windows", 0xe30c},
    {"devices", 0xe1b1},
    {"download", 0xf090},
    {"explore", 0xe87a},
    {"find_in_page", 0xe880},
    {"folder_open", 0xe2c8},
    {"history", 0xe889},
    {"language", 0xe894},
    {"lock_outline", 0xe899},
    {"logout", 0xe9ba},
    {"mail", 0xe158},
    {"manage_accounts", 0xf02e},
    {"menu", 0xe5d2},
    {"menu_book", 0xea19},
    {"open_in_new", 0xe89e},
    {"person", 0xe7fd},
    {"person_outline", 0xe7ff},
    {"picture_as_pdf", 0xe415},
    {"refresh", 0xe5d5},
    {"search", 0xe8b6},
    {"settings", 0xe8b8},
    {"share", 0xe80d},
    {"shield", 0xe9e0},
    {"sync", 0xe627},
    {"tab", 0xe8d8},
    {"translate", 0xe8e2},
    {"tune", 0xe429},
    {"visibility", 0xe8f4},
    {"visibility_off", 0xe8f5},
    {"check", 0xe5ca},
});

// At most one suffix is removed, the first that matches: "settings_rounded" gives "settings".
// "x_outlined_rounded" gives "x_outlined", which then fails the lookup.
std::string_view baseName(std::string_view name) {
    for (std::string_view suffix : {"_rounded", "_outlined"}) {
        if (name.ends_with(suffix)) {
            return name.substr(0, name.size() - suffix.size());
        }
    }
    return name;
}

}  // namespace

std::string materialGlyph(std::string_view name) {
    std::string_view base = baseName(name);
    for (const auto& [glyphName, codePoint] : kGlyphs) {
        if (glyphName == base) {
            // A code point needs at most six UTF-8 bytes. g_unichar_to_utf8 writes no terminating
            // NUL, so the string is built from the returned length.
            char utf8[6];
            int length = g_unichar_to_utf8(codePoint, utf8);
            return std::string(utf8, static_cast<std::size_t>(length));
        }
    }
    // The message quotes the name as given, suffix included, so it matches the caller's spelling.
    throw std::invalid_argument("no Material icon named " + std::string(name));
}

Gtk::Label* makeIcon(std::string_view name, int size) {
    auto* icon = Gtk::make_managed<Gtk::Label>(materialGlyph(name));
    auto attributes = Pango::AttrList();
    auto family = Pango::Attribute::create_attr_family("Material Icons");
    // Pango measures sizes in units of PANGO_SCALE, so a size of 24 becomes 24 * PANGO_SCALE.
    // Being absolute, the size does not follow the label's font size.
    auto pixels = Pango::Attribute::create_attr_size_absolute(size * PANGO_SCALE);
    attributes.insert(family);
    attributes.insert(pixels);
    icon->set_attributes(attributes);
    icon->add_css_class("material-icon");
    // Reserves a square of `size` by `size` whatever extent the glyph itself has.
    icon->set_size_request(size, size);
    // Without this the glyph's character would be read out as the label's text.
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                                -1);
    return icon;
}

void setIcon(Gtk::Label& icon, std::string_view name) {
    std::string glyph = materialGlyph(name);
    // Only a different glyph is set, so calls that repeat the current name leave the label
    // untouched.
    if (icon.get_text().raw() != glyph) {
        icon.set_text(glyph);
    }
}

}  // namespace quillfern
