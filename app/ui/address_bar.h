#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <sigc++/signal.h>

#include <string>

#include "core/address_field.h"

namespace quillfern {

// The toolbar's address field, bound to the window's address model: it shows the model's text,
// reports typing and focus back to it, selects everything on a tap so that typing replaces
// the address, and submits its text on Return. Typing is given up (the page's address shown
// again) by Escape and by moving the focus elsewhere in the window.
class AddressBar : public Gtk::Box {
  public:
    explicit AddressBar(AddressField& model);
    ~AddressBar() override;

    // Shows the model's text where it differs and the hint `hint`.
    void update(const std::string& hint);

    Gtk::Entry& entry() { return _entry; }
    Gtk::Button& zoomIndicator() { return _zoom; }

    // The page's load progress as a thin bar under the text; 0 shows none.
    void showProgress(double fraction);
    // Shows a zoom level other than 100 % at the field's end.
    void showZoom(int percent);
    // Names what the zoom indicator does when pressed.
    void setZoomResetText(const std::string& text);

    sigc::signal<void(std::string)> submitted;
    // The zoom indicator was pressed.
    sigc::signal<void()> zoomResetRequested;
    // The user changed the text (not the window showing an address).
    sigc::signal<void(std::string)> typed;

  private:
    void selectAll();
    void onTyped();
    void revert();
    void onFocusLeft();
    void giveUpTypingLeftBehind();
    void onFocusRequested();
    void onFocusCleared();

    AddressField& _model;
    Gtk::Entry _entry;
    Gtk::Button _zoom;
    int _zoomPercent = 100;
    std::string _zoomResetText;
    bool _showingModel = false;
    sigc::connection _focusRequested;
    sigc::connection _focusCleared;
};

}  // namespace quillfern
