#pragma once

#include <gdkmm/enums.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/window.h>

#include "async/g_object_ptr.h"
#include "core/pressed_keys.h"
#include "core/shortcut_handler.h"

namespace quillfern {

// Puts the window's shortcuts on the hardware keyboard: a key controller on the toplevel
// window in the capture phase, so that it sees every key before the focused control does,
// the web view included, and a shortcut it handles reaches no control. A second one, in the
// bubble phase, hears the keys that no control used and that the page left alone (the web
// view hands those back), for Escape stopping a load.
class ShortcutKeys {
  public:
    ShortcutKeys(BrowserHomeState& state, ShortcutActions actions);
    ShortcutKeys(const ShortcutKeys&) = delete;
    ShortcutKeys& operator=(const ShortcutKeys&) = delete;
    ~ShortcutKeys();

    // Listens on `window`, instead of any window listened on before.
    void attach(Gtk::Window& window);
    void detach();
    Gtk::Widget* window() const { return _controller->get_widget(); }

  private:
    bool onPressed(guint keyval, guint keycode, Gdk::ModifierType modifiers);
    bool onUnusedKey(guint keyval, guint keycode, Gdk::ModifierType modifiers);
    KeyEvent keyEvent(Gtk::EventController& controller, guint keyval, guint keycode,
                      Gdk::ModifierType modifiers);
    void onReleased(guint keyval, guint keycode, Gdk::ModifierType modifiers);
    void onFocusMoved(Gtk::Window& window);

    ShortcutHandler _handler;
    PressedKeys _pressed;
    Glib::RefPtr<Gtk::EventControllerKey> _controller;
    Glib::RefPtr<Gtk::EventControllerKey> _unusedKeys;
    sigc::connection _activeChanged;
    sigc::connection _focusChanged;
    // The window's focused widget, where the releases of the keys down now will go.
    GObjectPtr<GtkWidget> _focus;
};

}  // namespace quillfern
