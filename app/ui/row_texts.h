#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace quillfern {

// The text column of a list row: its title, wrapped, and when `subtitle` is given a label under
// it with the style class `subtitleClass`, handed back through `subtitle` to be filled later.
Gtk::Box* makeRowTexts(const std::string& title, Gtk::Label** subtitle, const char* subtitleClass);

}  // namespace quillfern
