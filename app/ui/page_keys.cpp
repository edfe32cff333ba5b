#include "ui/page_keys.h"

#include <gdk/gdk.h>

#include <array>

namespace quillfern {

namespace {

enum class PageKey { none, zoomIn, zoomOut, zoomReset, inspect };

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

PageKey pageKey(guint keyval, Gdk::ModifierType modifiers) {
    const bool control = (modifiers & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType{};
    const bool shift = (modifiers & Gdk::ModifierType::SHIFT_MASK) != Gdk::ModifierType{};
    const bool alt = (modifiers & Gdk::ModifierType::ALT_MASK) != Gdk::ModifierType{};
    if (alt) {
        return PageKey::none;
    }
    switch (gdk_keyval_to_lower(keyval)) {
        case GDK_KEY_F12:
            return control || shift ? PageKey::none : PageKey::inspect;
        case GDK_KEY_i:
            return control && shift ? PageKey::inspect : PageKey::none;
        // Plus needs Shift on many layouts, so Shift does not matter for the zoom keys.
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            return control ? PageKey::zoomIn : PageKey::none;
        case GDK_KEY_minus:
        case GDK_KEY_underscore:
        case GDK_KEY_KP_Subtract:
            return control ? PageKey::zoomOut : PageKey::none;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
        case GDK_KEY_KP_Insert:
            return control ? PageKey::zoomReset : PageKey::none;
        default:
            return PageKey::none;
    }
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
    PageKey key = pageKey(latinKeyval(keyval, keycode, modifiers), modifiers);
    if (key == PageKey::none || (_actions.ownPageOnTop && !_actions.ownPageOnTop())) {
        return false;
    }
    const std::function<void()>& action = key == PageKey::zoomIn      ? _actions.zoomIn
                                          : key == PageKey::zoomOut   ? _actions.zoomOut
                                          : key == PageKey::zoomReset ? _actions.zoomReset
                                                                      : _actions.inspect;
    if (action) {
        action();
    }
    return true;
}

}  // namespace quillfern
