#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <sigc++/signal.h>

#include <string>

#include "core/address_field.h"

namespace quillfern {

// The toolbar's address field, bound to the window's address model: it shows the model's text,
// reports typing and focus back to it, selects everything on a tap so that typing replaces
// the address, and submits its text on Return.
class AddressBar : public Gtk::Box {
  public:
    explicit AddressBar(AddressField& model);
    ~AddressBar() override;

    // Shows the model's text where it differs and the hint `hint`.
    void update(const std::string& hint);

    Gtk::Entry& entry() { return _entry; }

    sigc::signal<void(std::string)> submitted;

  private:
    void selectAll();
    void onTyped();
    void onFocusRequested();
    void onFocusCleared();

    AddressField& _model;
    Gtk::Entry _entry;
    bool _showingModel = false;
    sigc::connection _focusRequested;
    sigc::connection _focusCleared;
};

}  // namespace quillfern
