#pragma once

#include <gtkmm/widget.h>

#include <string_view>

namespace quillfern {

// The icon `name` at `size` logical pixels, hidden from assistive technologies. Most icons
// are glyphs of the Material Icons font (see makeIcon); the font has no outlined styles, so
// the outlined icons whose outline matters are drawn from SVG files of the application's own
// resources, in the desktop's symbolic style (they take the text colour).
Gtk::Widget* makeIconWidget(std::string_view name, int size);

}  // namespace quillfern
