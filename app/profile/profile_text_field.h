#pragma once

#include <gtkmm/box.h>
#include <gtkmm/editable.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <string>
#include <string_view>

namespace quillfern {

class MaskedPasswordEntry;

// A labelled text field of the sign-in form: a leading icon, the label over the input and room
// for a trailing control. The label also names the input for assistive technologies. A field
// for a password gets a masked password entry, other fields a plain entry.
class ProfileTextField : public Gtk::Box {
  public:
    ProfileTextField(std::string_view icon, const std::string& label, Gtk::InputPurpose purpose);

    // The widget that takes the keyboard focus, and its editing interface.
    Gtk::Widget& input() { return *_input; }
    Gtk::Editable& editable() { return *_editable; }
    // The password field's entry; null for other fields.
    MaskedPasswordEntry* password() { return _password; }
    // What the user typed (for a password, the password itself rather than what is drawn).
    std::string text() const;
    void setText(const std::string& text);

    const Gtk::Label& label() const { return _label; }
    // Puts `control` at the field's end (the password's eye button).
    void addTrailing(Gtk::Widget& control);

  private:
    Gtk::Box _texts;
    Gtk::Label _label;
    Gtk::Widget* _input = nullptr;
    Gtk::Editable* _editable = nullptr;
    MaskedPasswordEntry* _password = nullptr;
};

}  // namespace quillfern
