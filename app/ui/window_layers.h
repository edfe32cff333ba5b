#pragma once

#include <gtkmm/overlay.h>
#include <sigc++/signal.h>

#include <functional>
#include <vector>

#include "async/g_object_ptr.h"

namespace quillfern {

// The window's content with its modal layers stacked over it: pushed pages, sheets and
// dialogs. Only the top layer takes input; Escape goes to the top layer.
class WindowLayers : public Gtk::Overlay {
  public:
    explicit WindowLayers(Gtk::Widget& base);

    // Puts `layer` over everything shown. `escape` runs when Escape is pressed while it is on
    // top; it may be empty.
    void push(Gtk::Widget& layer, std::function<void()> escape);
    // Takes `layer` away, wherever it is in the stack.
    void remove(Gtk::Widget& layer);
    // Gives the widget that takes the keyboard focus when the last layer goes and nothing had
    // it before the first (the page, which the keys are for then); it may give null.
    void setFocusFallback(std::function<GtkWidget*()> fallback) {
        _focusFallback = std::move(fallback);
    }

    // True while the window's own content is on top: no page, sheet or dialog over it.
    bool baseOnTop() const { return _layers.empty(); }
    // The layer on top, or null.
    Gtk::Widget* top() const { return _layers.empty() ? nullptr : _layers.back().widget; }

    // Emitted whenever the top layer changes.
    sigc::signal<void()> topChanged;

  private:
    struct Layer {
        Gtk::Widget* widget;
        std::function<void()> escape;
    };

    void onTopChanged();
    void rememberFocus();
    void restoreFocus();

    Gtk::Widget& _base;
    std::vector<Layer> _layers;
    // What had the keyboard focus in the window's content before the first layer went over it.
    GObjectPtr<GtkWidget> _focusBefore;
    std::function<GtkWidget*()> _focusFallback;
};

}  // namespace quillfern
