#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <string>
#include <string_view>

namespace quillfern {

// A labelled text field of the sign-in form: a leading icon, the label over the entry and room
// for a trailing control. The label also names the entry for assistive technologies.
class ProfileTextField : public Gtk::Box {
  public:
    ProfileTextField(std::string_view icon, const std::string& label, Gtk::InputPurpose purpose);

    Gtk::Entry& entry() { return _entry; }
    const Gtk::Label& label() const { return _label; }
    // Puts `control` at the field's end (the password's eye button).
    void addTrailing(Gtk::Widget& control);

  private:
    Gtk::Box _texts;
    Gtk::Label _label;
    Gtk::Entry _entry;
};

}  // namespace quillfern
