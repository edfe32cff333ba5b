#include "ui/window_layers.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>

#include <algorithm>

namespace quillfern {

WindowLayers::WindowLayers(Gtk::Widget& base) : _base(base) {
    set_child(_base);
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape || _layers.empty() || !_layers.back().escape) {
                return false;
            }
            // A copy: the handler usually removes its own layer.
            auto escape = _layers.back().escape;
            escape();
            return true;
        },
        false);
    add_controller(keys);
}

void WindowLayers::push(Gtk::Widget& layer, std::function<void()> escape) {
    if (_layers.empty()) {
        rememberFocus();
    }
    layer.set_halign(Gtk::Align::FILL);
    layer.set_valign(Gtk::Align::FILL);
    add_overlay(layer);
    set_measure_overlay(layer, false);
    _layers.push_back({&layer, std::move(escape)});
    onTopChanged();
}

void WindowLayers::remove(Gtk::Widget& layer) {
    auto found = std::find_if(_layers.begin(), _layers.end(),
                              [&](const Layer& entry) { return entry.widget == &layer; });
    if (found == _layers.end()) {
        return;
    }
    _layers.erase(found);
    remove_overlay(layer);
    onTopChanged();
}

// What lies under the top layer must not take the focus or clicks: the layers are modal.
void WindowLayers::onTopChanged() {
    Gtk::Widget* topWidget = top();
    auto setActive = [](Gtk::Widget& widget, bool active) {
        widget.set_can_focus(active);
        widget.set_can_target(active);
    };
    setActive(_base, topWidget == nullptr);
    for (const auto& layer : _layers) {
        setActive(*layer.widget, layer.widget == topWidget);
    }
    if (topWidget != nullptr) {
        topWidget->child_focus(Gtk::DirectionType::TAB_FORWARD);
    } else {
        restoreFocus();
    }
    topChanged.emit();
}

void WindowLayers::rememberFocus() {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
    GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
    _focusBefore =
        focus != nullptr ? GObjectPtr<GtkWidget>::retain(focus) : GObjectPtr<GtkWidget>();
}

// The focus goes back where it was when that is still in the window, else to the fallback
// (the page). Otherwise it goes to the window itself rather than to whatever the toolkit
// picks (the first tab's chip): a key let go is delivered along the path to the focused
// widget, and a widget that a redraw takes away (a tab's chip, say) would take the release
// with it, so the window would think the key still held.
void WindowLayers::restoreFocus() {
    auto before = std::move(_focusBefore);
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
    if (root == nullptr) {
        return;
    }
    const auto takesFocus = [&](GtkWidget* widget) {
        return widget != nullptr && gtk_widget_get_root(widget) == root &&
               gtk_widget_is_ancestor(widget, GTK_WIDGET(_base.gobj())) &&
               gtk_widget_grab_focus(widget);
    };
    if (takesFocus(before.get()) || (_focusFallback && takesFocus(_focusFallback()))) {
        return;
    }
    gtk_root_set_focus(root, nullptr);
}

}  // namespace quillfern
