/*
 * Clicks the middle of a GTK widget through XTest. The point is mapped from the widget to its
 * native, shifted by the surface transform into X surface coordinates, and then translated to the
 * root window. Modifier keys go through the XKeyboard member's own connection. Each connection is
 * synced before the other goes on, so presses, motion, button and releases reach the server in
 * that order.
 */
#include "x_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

#include <ranges>
#include <stdexcept>

namespace quillfern::test {

XPointer::XPointer() : _display(openXTestDisplay()) {}

XPointer::~XPointer() {
    XCloseDisplay(_display);
}

void XPointer::click(GtkWidget* widget, unsigned button,
                     const std::vector<unsigned long>& modifiers) {
    GtkNative* native = gtk_widget_get_native(widget);
    // The middle in the widget's own coordinates, e.g. (450, 320) for a widget 900 by 640.
    graphene_point_t middle =
        GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(widget)) / 2,
                            static_cast<float>(gtk_widget_get_height(widget)) / 2);
    graphene_point_t inWindow;
    if (native == nullptr ||
        !gtk_widget_compute_point(widget, GTK_WIDGET(native), &middle, &inWindow)) {
        throw std::runtime_error("the widget is not on screen");
    }
    double surfaceX = 0;
    double surfaceY = 0;
    // The offset from the native's origin to its surface's origin.
    gtk_native_get_surface_transform(native, &surfaceX, &surfaceY);
    Window surface = gdk_x11_surface_get_xid(gtk_native_get_surface(native));
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(_display, surface, DefaultRootWindow(_display),
                          static_cast<int>(inWindow.x + surfaceX),
                          static_cast<int>(inWindow.y + surfaceY), &x, &y, &child);
    // The keys go through a connection of their own; each side is synced before the other
    // goes on, so that the server sees them in this order.
    for (auto keysym : modifiers) {
        _keys.press(keysym);
    }
    _keys.flush();
    // Screen -1 means the screen the pointer is on now.
    XTestFakeMotionEvent(_display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(_display, button, True, CurrentTime);
    XTestFakeButtonEvent(_display, button, False, CurrentTime);
    XSync(_display, False);
    for (auto keysym : modifiers | std::views::reverse) {
        _keys.release(keysym);
    }
    _keys.flush();
}

}  // namespace quillfern::test
