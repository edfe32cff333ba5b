#pragma once

#include <gtkmm/widget.h>

namespace quillfern {

// True when a popover anywhere under `root` is on screen (a share popover, a text field's
// context menu): it covers the window as a sheet does.
bool hasShownPopover(Gtk::Widget& root);

}  // namespace quillfern
