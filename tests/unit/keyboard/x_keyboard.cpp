/*
 * Sends real key events to the X display through XTest, on a connection of its own that
 * openXTestDisplay opens and the destructor closes. Each press or release turns its keysym into a
 * keycode of the current keyboard map first. chord presses every key and then lets them go in
 * reverse. Queued events reach the server only at flush, which focus and lockGroup call on their
 * own.
 */
#include "x_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

#include <cstdlib>
#include <stdexcept>

namespace quillfern::test {

Display* openXTestDisplay() {
    Display* display = XOpenDisplay(nullptr);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    // A display that opened but lacks XTest is closed before the throw.
    if (display == nullptr || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        throw std::runtime_error("no X display with the XTest extension");
    }
    return display;
}

XKeyboard::XKeyboard() : _display(openXTestDisplay()) {}

XKeyboard::~XKeyboard() {
    XCloseDisplay(_display);
}

void XKeyboard::focus(GdkSurface* surface) {
    Window window = gdk_x11_surface_get_xid(surface);
    XRaiseWindow(_display, window);
    XSetInputFocus(_display, window, RevertToParent, CurrentTime);
    flush();
}

bool XKeyboard::setLayouts(const std::string& layouts) {
    std::string command = "setxkbmap -layout " + layouts + " >/dev/null 2>&1";
    // std::system gives 0 only when setxkbmap ran and exited with success.
    return std::system(command.c_str()) == 0;
}

void XKeyboard::lockGroup(unsigned group) {
    XkbLockGroup(_display, XkbUseCoreKbd, group);
    flush();
}

unsigned XKeyboard::keycode(unsigned long keysym) const {
    KeyCode code = XKeysymToKeycode(_display, keysym);
    // 0 means no key of the current map yields the keysym; throwing keeps key code 0 from being
    // sent.
    if (code == 0) {
        throw std::runtime_error("no key for keysym " + std::to_string(keysym));
    }
    return code;
}

void XKeyboard::press(unsigned long keysym) {
    XTestFakeKeyEvent(_display, keycode(keysym), True, CurrentTime);
}

void XKeyboard::release(unsigned long keysym) {
    XTestFakeKeyEvent(_display, keycode(keysym), False, CurrentTime);
}

void XKeyboard::chord(const std::vector<unsigned long>& keysyms) {
    for (auto keysym : keysyms) {
        press(keysym);
    }
    // Reverse order keeps modifiers down until the last key is up: Ctrl+T ends with T released,
    // then Ctrl.
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) {
        release(*it);
    }
}

void XKeyboard::flush() {
    XSync(_display, False);
}

}  // namespace quillfern::test
