#include "profile/profile_text_field.h"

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
    _entry.add_css_class("flat");
    _entry.set_hexpand(true);
    _entry.set_input_purpose(purpose);
    // Return does nothing here: only the sign-in button signs in.
    _entry.set_activates_default(false);
    setAccessibleLabel(_entry, label);
    _texts.append(_entry);
    _texts.set_hexpand(true);
    _texts.set_valign(Gtk::Align::CENTER);
    append(_texts);
}

void ProfileTextField::addTrailing(Gtk::Widget& control) {
    control.set_valign(Gtk::Align::CENTER);
    append(control);
}

}  // namespace quillfern
