#include "ui/shortcut_keys.h"

#include <gdk/gdk.h>

#include <optional>
#include <vector>

#include "async/g_char_ptr.h"
#include "core/shortcut_letter.h"

namespace quillfern {

namespace {

bool holds(Gdk::ModifierType modifiers, Gdk::ModifierType modifier) {
    return (modifiers & modifier) == modifier;
}

// What the key `keycode` gives in every layout of the keyboard and at every level.
std::vector<KeyLayoutEntry> layoutsOf(GdkDisplay* display, guint keycode) {
    std::vector<KeyLayoutEntry> entries;
    GdkKeymapKey* keys = nullptr;
    guint* keyvals = nullptr;
    int count = 0;
    if (display == nullptr || !gdk_display_map_keycode(display, keycode, &keys, &keyvals, &count)) {
        return entries;
    }
    const GFreePtr<GdkKeymapKey[]> ownedKeys(keys);
    const GFreePtr<guint[]> ownedKeyvals(keyvals);
    for (int i = 0; i < count; ++i) {
        entries.push_back({.group = keys[i].group,
                           .level = keys[i].level,
                           .character = gdk_keyval_to_unicode(keyvals[i])});
    }
    return entries;
}

NamedKey namedKey(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab:
        case GDK_KEY_KP_Tab:
            return NamedKey::tab;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up:
            return NamedKey::pageUp;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down:
            return NamedKey::pageDown;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            return NamedKey::left;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            return NamedKey::right;
        case GDK_KEY_F5:
            return NamedKey::f5;
        case GDK_KEY_F6:
            return NamedKey::f6;
        case GDK_KEY_Escape:
            return NamedKey::escape;
        default:
            return NamedKey::none;
    }
}

}  // namespace

ShortcutKeys::ShortcutKeys(BrowserHomeState& state, ShortcutActions actions)
    : _handler(state, std::move(actions)), _controller(Gtk::EventControllerKey::create()) {
    _controller->set_name("browser-shortcuts");
    _controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    _controller->signal_key_pressed().connect(sigc::mem_fun(*this, &ShortcutKeys::onPressed),
                                              /*after=*/false);
    _controller->signal_key_released().connect(sigc::mem_fun(*this, &ShortcutKeys::onReleased));
    _unusedKeys = Gtk::EventControllerKey::create();
    _unusedKeys->set_name("browser-unused-keys");
    _unusedKeys->set_propagation_phase(Gtk::PropagationPhase::BUBBLE);
    _unusedKeys->signal_key_pressed().connect(sigc::mem_fun(*this, &ShortcutKeys::onUnusedKey),
                                              /*after=*/false);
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
    window.add_controller(_unusedKeys);
    // A window that is not active hears no releases; a key held when it lost the focus must
    // not count as still down when it comes back.
    _activeChanged =
        window.property_is_active().signal_changed().connect([this] { _pressed.clear(); });
    _focusChanged = window.property_focus_widget().signal_changed().connect(
        [this, &window] { onFocusMoved(window); });
    onFocusMoved(window);
}

void ShortcutKeys::detach() {
    _activeChanged.disconnect();
    _focusChanged.disconnect();
    _focus.reset();
    _pressed.clear();
    if (auto* widget = _controller->get_widget()) {
        widget->remove_controller(_controller);
    }
    if (auto* widget = _unusedKeys->get_widget()) {
        widget->remove_controller(_unusedKeys);
    }
}

// A key is let go towards the focused widget. When that widget has been taken out of the
// window (the chip of a tab just closed, say), the release goes with it and never reaches the
// window: every key down then is forgotten, so the next press counts as a press and not as
// the key's auto-repeat.
void ShortcutKeys::onFocusMoved(Gtk::Window& window) {
    if (_focus && gtk_widget_get_root(_focus.get()) != GTK_ROOT(window.gobj())) {
        _pressed.clear();
    }
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.gobj()));
    _focus = focus != nullptr ? GObjectPtr<GtkWidget>::retain(focus) : GObjectPtr<GtkWidget>();
}

// Auto-repeat arrives as further presses of the same key without a release in between.
KeyEvent ShortcutKeys::keyEvent(Gtk::EventController& controller, guint keyval, guint keycode,
                                Gdk::ModifierType modifiers) {
    auto* widget = controller.get_widget();
    GdkDisplay* display = widget != nullptr ? widget->get_display()->gobj() : nullptr;
    const NamedKey named = namedKey(keyval);
    // An event made up by a program carries no time.
    const guint32 time = controller.get_current_event_time();
    return KeyEvent{
        .kind = _pressed.press(keycode, time != 0 ? std::optional(time) : std::nullopt),
        .key = named == NamedKey::none
                   ? shortcutKey(gdk_keyval_to_unicode(keyval), layoutsOf(display, keycode))
                   : 0,
        .command = holds(modifiers, Gdk::ModifierType::CONTROL_MASK),
        .shift = holds(modifiers, Gdk::ModifierType::SHIFT_MASK),
        .alt = holds(modifiers, Gdk::ModifierType::ALT_MASK),
        .named = named,
    };
}

bool ShortcutKeys::onPressed(guint keyval, guint keycode, Gdk::ModifierType modifiers) {
    return _handler.handleShortcut(keyEvent(*_controller, keyval, keycode, modifiers));
}

bool ShortcutKeys::onUnusedKey(guint keyval, guint keycode, Gdk::ModifierType modifiers) {
    return _handler.handleUnusedKey(keyEvent(*_unusedKeys, keyval, keycode, modifiers));
}

void ShortcutKeys::onReleased(guint, guint keycode, Gdk::ModifierType) {
    _pressed.release(keycode);
}

}  // namespace quillfern
