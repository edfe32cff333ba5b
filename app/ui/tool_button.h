#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>
#include <string_view>

namespace quillfern {

// The one builder of the window's icon buttons: shows `icon`, runs `action` when pressed, and
// carries `text` both as its tooltip and as its accessible name (the toolkit gives an icon-only
// button none). Never disabled.
Gtk::Button* tool(std::string_view icon, const std::string& text, std::function<void()> action);

// Gives a button the accessible name `text`.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& text);

// Changes the icon of a button made by `tool`.
void setToolIcon(Gtk::Button& button, std::string_view icon);
// Changes the tooltip and accessible name of a button made by `tool`.
void setToolText(Gtk::Button& button, const std::string& text);

}  // namespace quillfern
