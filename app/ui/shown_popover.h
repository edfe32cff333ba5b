#pragma once

#include <gtkmm/widget.h>

namespace quillfern {

// True when a popover anywhere under `root` other than `except` is on screen (a share popover,
// a text field's context menu): it covers the window as a sheet does. `except` is one that
// belongs to a control and covers nothing (the address field's suggestions); may be null.
bool hasShownPopover(Gtk::Widget& root, const Gtk::Widget* except = nullptr);

}  // namespace quillfern
