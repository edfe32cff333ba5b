#include "ui/page_keys.h"

#include <gdk/gdk.h>

#include "core/page_key_action.h"

namespace quillfern {

namespace {

// The key's own keyval when it is a Latin one, else what the key gives in the first layout
// group, which desktop layouts keep Latin: so Ctrl+Shift+I is the same key under a Cyrillic
// layout, as desktop accelerators have it.
guint latinKeyval(guint keyval, guint keycode, Gdk::ModifierType modifiers) {
    if (gdk_keyval_to_unicode(keyval) < 0x80) {
        return keyval;
    }
    GdkDisplay* display = gdk_display_get_default();
    guint translated = 0;
    if (display != nullptr &&
        gdk_display_translate_key(display, keycode, static_cast<GdkModifierType>(modifiers), 0,
                                  &translated, nullptr, nullptr, nullptr)) {
        return translated;
    }
    return keyval;
}

// The key as the page's keys see it. The keypad gives its plus, minus and 0 (also without Num
// Lock); its other keys give nothing.
KeyEvent pageKeyEvent(guint keyval, Gdk::ModifierType modifiers) {
    const guint lower = gdk_keyval_to_lower(keyval);
    const bool keypad = lower >= GDK_KEY_KP_Space && lower <= GDK_KEY_KP_9;
    char32_t key = gdk_keyval_to_unicode(lower);
    if (lower == GDK_KEY_KP_Insert) {
        key = U'0';
    } else if (keypad && lower != GDK_KEY_KP_Add && lower != GDK_KEY_KP_Subtract &&
               lower != GDK_KEY_KP_0) {
        key = 0;
    }
    return KeyEvent{
        .key = key,
        .command = (modifiers & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType{},
        .shift = (modifiers & Gdk::ModifierType::SHIFT_MASK) != Gdk::ModifierType{},
        .alt = (modifiers & Gdk::ModifierType::ALT_MASK) != Gdk::ModifierType{},
        .named = lower == GDK_KEY_F12 ? NamedKey::f12 : NamedKey::none,
    };
}

}  // namespace

PageKeys::PageKeys(PageKeyActions actions)
    : _actions(std::move(actions)), _controller(Gtk::EventControllerKey::create()) {
    _controller->set_name("page-keys");
    _controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    _controller->signal_key_pressed().connect(sigc::mem_fun(*this, &PageKeys::onPressed), false);
}

PageKeys::~PageKeys() {
    detach();
}

void PageKeys::attach(Gtk::Window& window) {
    detach();
    window.add_controller(_controller);
}

void PageKeys::detach() {
    if (auto* widget = _controller->get_widget()) {
        widget->remove_controller(_controller);
    }
}

bool PageKeys::onPressed(guint keyval, guint keycode, Gdk::ModifierType modifiers) {
    const PageKeyAction key =
        pageKeyAction(pageKeyEvent(latinKeyval(keyval, keycode, modifiers), modifiers));
    if (key == PageKeyAction::none || (_actions.ownPageOnTop && !_actions.ownPageOnTop())) {
        return false;
    }
    const std::function<void()>& action = key == PageKeyAction::zoomIn      ? _actions.zoomIn
                                          : key == PageKeyAction::zoomOut   ? _actions.zoomOut
                                          : key == PageKeyAction::zoomReset ? _actions.zoomReset
                                          : key == PageKeyAction::print     ? _actions.print
                                                                            : _actions.inspect;
    if (action) {
        action();
    }
    return true;
}

}  // namespace quillfern
