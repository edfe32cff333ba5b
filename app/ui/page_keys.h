#pragma once

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/window.h>

#include <functional>

namespace quillfern {

// What the page's own keys do.
struct PageKeyActions {
    // False while a sheet, dialog or pushed page covers the window: then no key acts.
    std::function<bool()> ownPageOnTop;
    std::function<void()> zoomIn;
    std::function<void()> zoomOut;
    std::function<void()> zoomReset;
    std::function<void()> inspect;
    std::function<void()> print;
};

// Puts the keys of the page shown (see `pageKeyAction`) on the keyboard: a key controller on the
// window in the capture phase, so that they work whatever has the focus; letters are matched as
// desktop accelerators match them, so Ctrl+Shift+I works with a non-Latin layout too.
class PageKeys {
  public:
    explicit PageKeys(PageKeyActions actions);
    PageKeys(const PageKeys&) = delete;
    PageKeys& operator=(const PageKeys&) = delete;
    ~PageKeys();

    void attach(Gtk::Window& window);
    void detach();
    Glib::RefPtr<Gtk::EventControllerKey> controller() const { return _controller; }

  private:
    bool onPressed(guint keyval, guint keycode, Gdk::ModifierType modifiers);

    PageKeyActions _actions;
    Glib::RefPtr<Gtk::EventControllerKey> _controller;
};

}  // namespace quillfern
