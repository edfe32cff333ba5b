#include "ui/shortcut_keys.h"

#include <gdk/gdk.h>

namespace quillfern {

namespace {

bool holds(Gdk::ModifierType modifiers, Gdk::ModifierType modifier) {
    return (modifiers & modifier) == modifier;
}

}  // namespace

ShortcutKeys::ShortcutKeys(BrowserHomeState& state, ShortcutActions actions)
    : _handler(state, std::move(actions)), _controller(Gtk::EventControllerKey::create()) {
    _controller->set_name("browser-shortcuts");
    _controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    _controller->signal_key_pressed().connect(sigc::mem_fun(*this, &ShortcutKeys::onPressed),
                                              /*after=*/false);
    _controller->signal_key_released().connect(sigc::mem_fun(*this, &ShortcutKeys::onReleased));
}

ShortcutKeys::~ShortcutKeys() {
    detach();
}

void ShortcutKeys::attach(Gtk::Window& window) {
    if (_controller->get_widget() == &window) {
        return;
    }
    detach();
    window.add_controller(_controller);
    // A window that is not active hears no releases; a key held when it lost the focus must
    // not count as still down when it comes back.
    _activeChanged =
        window.property_is_active().signal_changed().connect([this] { _pressed.clear(); });
}

void ShortcutKeys::detach() {
    _activeChanged.disconnect();
    _pressed.clear();
    if (auto* widget = _controller->get_widget()) {
        widget->remove_controller(_controller);
    }
}

// Auto-repeat arrives as further presses of the same key without a release in between.
bool ShortcutKeys::onPressed(guint keyval, guint keycode, Gdk::ModifierType modifiers) {
    return _handler.handleShortcut(KeyEvent{
        .kind = _pressed.press(keycode),
        .key = gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval)),
        .command = holds(modifiers, Gdk::ModifierType::CONTROL_MASK),
        .shift = holds(modifiers, Gdk::ModifierType::SHIFT_MASK),
    });
}

void ShortcutKeys::onReleased(guint, guint keycode, Gdk::ModifierType) {
    _pressed.release(keycode);
}

}  // namespace quillfern
