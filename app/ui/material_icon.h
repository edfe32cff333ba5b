#pragma once

#include <gtkmm/label.h>

#include <string>
#include <string_view>

namespace quillfern {

// Icons are glyphs of the Material Icons font (Debian's fonts-material-design-icons-iconfont),
// named by their Material names. The font has one style, so the "_rounded" and "_outlined"
// variants of a name show its one glyph.

// The glyph of `name` as UTF-8 text; throws std::invalid_argument for a name the table lacks,
// so that a misspelt icon fails at once instead of showing an empty square.
std::string materialGlyph(std::string_view name);

// A label that draws the icon `name` at `size` logical pixels, hidden from assistive
// technologies: the control around it carries the name.
Gtk::Label* makeIcon(std::string_view name, int size);

// Changes the icon an icon label made by `makeIcon` shows.
void setIcon(Gtk::Label& icon, std::string_view name);

}  // namespace quillfern
