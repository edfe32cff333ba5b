#include "ui/address_bar.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/root.h>

#include "ui/material_icon.h"
#include "ui/tool_button.h"

namespace quillfern {

AddressBar::AddressBar(AddressField& model)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 4), _model(model) {
    add_css_class("address-field");
    set_hexpand(true);
    set_valign(Gtk::Align::CENTER);
    append(*makeIcon("lock_outline", 17));
    _entry.add_css_class("flat");
    _entry.set_hexpand(true);
    _entry.set_width_chars(4);
    _entry.set_input_purpose(Gtk::InputPurpose::URL);
    _entry.set_input_hints(Gtk::InputHints::NO_SPELLCHECK | Gtk::InputHints::LOWERCASE);
    append(_entry);
    _zoom.add_css_class("flat");
    _zoom.add_css_class("zoom-indicator");
    _zoom.set_valign(Gtk::Align::CENTER);
    _zoom.set_visible(false);
    _zoom.signal_clicked().connect([this] { zoomResetRequested.emit(); });
    append(_zoom);
    showZoom(100);

    _entry.signal_changed().connect(sigc::mem_fun(*this, &AddressBar::onTyped));
    _entry.signal_activate().connect([this] { submitted.emit(_entry.get_text()); });

    // The entry places the caret on the press; selecting once that is done makes the whole
    // address the selection whatever the entry did with the press.
    auto tap = Gtk::GestureClick::create();
    tap->set_name("select-all-on-tap");
    tap->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    tap->signal_pressed().connect([this](int, double, double) {
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &AddressBar::selectAll));
    });
    _entry.add_controller(tap);

    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_enter().connect([this] { _model.setFocused(true); });
    focus->signal_leave().connect(sigc::mem_fun(*this, &AddressBar::onFocusLeft));
    _entry.add_controller(focus);

    // After the suggestion list, which closes on the first Escape: the second gives the typing
    // up. With nothing typed the key goes on to the window, which stops a load with it.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_name("address-keys");
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType modifiers) {
            const auto held =
                modifiers & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                             Gdk::ModifierType::SHIFT_MASK);
            if (keyval != GDK_KEY_Escape || held != Gdk::ModifierType{} || !_model.edited()) {
                return false;
            }
            revert();
            return true;
        },
        false);
    _entry.add_controller(keys);

    _focusRequested = _model.focusRequested.connect([this] { onFocusRequested(); });
    _focusCleared = _model.focusCleared.connect([this] { onFocusCleared(); });
    update("");
}

AddressBar::~AddressBar() {
    _focusRequested.disconnect();
    _focusCleared.disconnect();
}

void AddressBar::update(const std::string& hint) {
    if (_entry.get_text().raw() != _model.text()) {
        _showingModel = true;
        _entry.set_text(_model.text());
        _showingModel = false;
    }
    if (_entry.get_placeholder_text().raw() != hint) {
        _entry.set_placeholder_text(hint);
        setAccessibleLabel(_entry, hint);
    }
}

void AddressBar::showProgress(double fraction) {
    if (_entry.get_progress_fraction() != fraction) {
        _entry.set_progress_fraction(fraction);
    }
}

void AddressBar::showZoom(int percent) {
    _zoomPercent = percent;
    _zoom.set_visible(percent != 100);
    _zoom.set_label(std::to_string(percent) + " %");
    setAccessibleLabel(_zoom, _zoomResetText + " (" + _zoom.get_label() + ")");
}

void AddressBar::setZoomResetText(const std::string& text) {
    if (text != _zoomResetText) {
        _zoomResetText = text;
        _zoom.set_tooltip_text(text);
        showZoom(_zoomPercent);
    }
}

void AddressBar::selectAll() {
    _model.selectAll();
    _entry.select_region(_model.selectionStart(), _model.selectionEnd());
}

void AddressBar::onTyped() {
    if (!_showingModel) {
        _model.type(_entry.get_text());
        typed.emit(_model.text());
    }
}

void AddressBar::revert() {
    _model.revert();
    _showingModel = true;
    _entry.set_text(_model.text());
    _showingModel = false;
    _entry.select_region(_model.selectionStart(), _model.selectionEnd());
}

// Typing left behind when the focus moves elsewhere in the window is given up. When another
// application takes the focus, the window keeps the field as its focus: the user comes back.
// Which widget the focus went to is known only once the move is over.
void AddressBar::onFocusLeft() {
    _model.setFocused(false);
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &AddressBar::giveUpTypingLeftBehind),
                                     Glib::PRIORITY_HIGH_IDLE);
}

void AddressBar::giveUpTypingLeftBehind() {
    auto* root = get_root();
    GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root->gobj()) : nullptr;
    GtkWidget* entry = GTK_WIDGET(_entry.gobj());
    if (!_model.edited() || root == nullptr ||
        (focus != nullptr && (focus == entry || gtk_widget_is_ancestor(focus, entry)))) {
        return;
    }
    _model.revert();
    _showingModel = true;
    _entry.set_text(_model.text());
    _showingModel = false;
}

void AddressBar::onFocusRequested() {
    _entry.grab_focus();
    selectAll();
}

void AddressBar::onFocusCleared() {
    auto* root = get_root();
    if (root == nullptr) {
        return;
    }
    GtkWidget* focus = gtk_root_get_focus(root->gobj());
    if (focus != nullptr && gtk_widget_is_ancestor(focus, GTK_WIDGET(_entry.gobj()))) {
        gtk_root_set_focus(root->gobj(), nullptr);
    }
}

}  // namespace quillfern
