#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "x_keyboard.h"

namespace quillfern::test {

// Real mouse clicks on the X display the tests run on, sent through the XTest extension, so
// that they travel the whole way a user's do: X server, GDK, GTK, the engine's web process,
// which sees them as the user's own gesture. (No X header here: it would clash with gtkmm's.)
class XPointer {
  public:
    XPointer();
    XPointer(const XPointer&) = delete;
    XPointer& operator=(const XPointer&) = delete;
    ~XPointer();

    // Clicks `button` (1 primary, 2 middle, 3 secondary) at the middle of `widget`, which must
    // be on screen, while holding the keys `modifiers` (X keysyms such as GDK_KEY_Control_L).
    void click(GtkWidget* widget, unsigned button,
               const std::vector<unsigned long>& modifiers = {});

  private:
    ::_XDisplay* _display;
    XKeyboard _keys;
};

}  // namespace quillfern::test
