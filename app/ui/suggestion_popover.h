#pragma once

#include <gtkmm/listbox.h>
#include <gtkmm/popover.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "content/site_icons.h"
#include "core/address_suggestions.h"
#include "core/browser_home_state.h"
#include "ui/address_bar.h"

namespace quillfern {

// The list of suggestions under the toolbar's address field (over it when the toolbar sits at
// the bottom of the window), redrawn as the user types. The keyboard focus stays in the field:
// Up and Down move the selection, Return opens the selected row, Escape closes the list and
// keeps the text (a second Escape, the field's, gives the typing up); a click opens a row. The
// first row, selected at first, is what Return would open anyway.
class SuggestionPopover : public Gtk::Popover {
  public:
    struct Actions {
        // Opens typed text or an address in the current tab.
        std::function<void(std::string)> navigate;
        std::function<void(std::int64_t)> selectTab;
    };

    // `icons` gives the rows of pages their sites' icons; may be null.
    SuggestionPopover(BrowserHomeState& state, AddressBar& bar, SiteIcons* icons, Actions actions);
    ~SuggestionPopover() override;

    const std::vector<AddressSuggestion>& rows() const { return _rows; }
    // The selected row's position; -1 while the list is closed.
    int selected() const;
    Gtk::ListBox& list() { return _list; }

    // Opens the row at `index` (the list closes first).
    void openRow(std::size_t index);

  private:
    void onTyped(const std::string& text);
    bool onKey(guint keyval, Gdk::ModifierType modifiers);
    void moveSelection(int step);
    void dismiss();
    Gtk::ListBoxRow* makeRow(const AddressSuggestion& row);
    std::string actionText(const AddressSuggestion& row) const;

    BrowserHomeState& _state;
    AddressBar& _bar;
    SiteIcons* _icons;
    Actions _actions;
    AddressSuggestions _suggestions;
    std::vector<AddressSuggestion> _rows;
    // The text the rows were made for.
    std::string _text;
    Gtk::ListBox _list;
    sigc::connection _stateChanged;
    sigc::connection _typed;
    sigc::connection _focusRequested;
};

}  // namespace quillfern
