/*
 * Builds one row of the sign-in form: an icon, then a vertical box with the label over the input,
 * then any trailing controls added later. The constructor picks the kind of input once, and text()
 * and setText() branch on that same choice, so callers read and write the value without knowing
 * which entry backs it.
 */
#include "profile/profile_text_field.h"

#include "profile/masked_password_entry.h"
#include "ui/material_icon.h"
#include "ui/tool_button.h"

namespace quillfern {

namespace {
constexpr int kIconSize = 22;
}

ProfileTextField::ProfileTextField(std::string_view icon, const std::string& label,
                                   Gtk::InputPurpose purpose)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12),
      _texts(Gtk::Orientation::VERTICAL, 0),
      _label(label) {
    add_css_class("profile-field");
    auto* glyph = makeIcon(icon, kIconSize);
    glyph->set_valign(Gtk::Align::CENTER);
    append(*glyph);

    _label.add_css_class("profile-field-label");
    _label.set_xalign(0.0F);
    _label.set_ellipsize(Pango::EllipsizeMode::END);
    _texts.append(_label);
    if (purpose == Gtk::InputPurpose::PASSWORD) {
        _password = Gtk::make_managed<MaskedPasswordEntry>();
        // Both pointers name the one managed widget; the box that appends it owns it.
        _input = _password;
        _editable = _password;
    } else {
        auto* entry = Gtk::make_managed<Gtk::Entry>();
        entry->set_input_purpose(purpose);
        // Return does nothing here: only the sign-in button signs in.
        entry->set_activates_default(false);
        _input = entry;
        _editable = entry;
    }
    _input->add_css_class("flat");
    _input->set_hexpand(true);
    setAccessibleLabel(*_input, label);
    _texts.append(*_input);
    _texts.set_hexpand(true);
    _texts.set_valign(Gtk::Align::CENTER);
    append(_texts);
}

std::string ProfileTextField::text() const {
    return _password != nullptr ? _password->password() : std::string(_editable->get_text());
}

void ProfileTextField::setText(const std::string& text) {
    if (_password != nullptr) {
        _password->setPassword(text);
    } else {
        _editable->set_text(text);
    }
}

// Appended after the text box, so controls sit at the row's end in the order they are added.
void ProfileTextField::addTrailing(Gtk::Widget& control) {
    control.set_valign(Gtk::Align::CENTER);
    append(control);
}

}  // namespace quillfern
