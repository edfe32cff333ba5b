#pragma once

#include <gdk/gdk.h>

#include <string>
#include <vector>

struct _XDisplay;

namespace quillfern::test {

// A connection to the tests' X display, which must have the XTest extension (else it throws).
::_XDisplay* openXTestDisplay();

// Real key presses on the X display the tests run on, sent through the XTest extension, so
// that they travel the whole way a user's keys do: X server, GDK, GTK's event propagation.
// Keys are named by their GDK key values, which are the X keysyms. (No X header here: it
// would clash with gtkmm's.)
class XKeyboard {
  public:
    XKeyboard();
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;
    ~XKeyboard();

    // Gives the keyboard focus to the X window of `surface`.
    void focus(GdkSurface* surface);
    // Sets the layouts of the display's keyboard, "us" or "us,ru" say; false when the
    // keyboard map tool is missing or refuses them.
    static bool setLayouts(const std::string& layouts);
    // Makes the layout at `group` (0 the first) the one that types.
    void lockGroup(unsigned group);

    // Presses `keysyms` in order, then lets them go in reverse order, with nothing in between:
    // as fast as a hand can. The keysyms are looked up in the first layout.
    void chord(const std::vector<unsigned long>& keysyms);
    // Presses and holds, or lets go of, one key.
    void press(unsigned long keysym);
    void release(unsigned long keysym);
    // Sends what was queued.
    void flush();

  private:
    unsigned keycode(unsigned long keysym) const;

    ::_XDisplay* _display;
};

}  // namespace quillfern::test
