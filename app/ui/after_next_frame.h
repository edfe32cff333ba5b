#pragma once

#include <gtkmm/widget.h>

#include <functional>

namespace quillfern {

// Asks for `widget` to be redrawn and runs `then` once that frame has been painted. Nothing
// runs while the widget is not on screen (it has no frame clock then). `then` itself must
// check that what it acts on still exists: the frame may come after the widget is gone.
void afterNextFrame(Gtk::Widget& widget, std::function<void()> then);

}  // namespace quillfern
