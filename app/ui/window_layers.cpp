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
    }
    topChanged.emit();
}

}  // namespace quillfern
