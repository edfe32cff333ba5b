#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>

#include "core/browser_home_state.h"
#include "core/page_commands.h"
#include "ui/address_bar.h"
#include "ui/suggestion_popover.h"

namespace quillfern {

// The window's floating toolbar: back, forward, the address field, reload/stop, the main menu
// and the tab panel. Drawn from the window state by `update`.
class Toolbar : public Gtk::Box {
  public:
    struct Actions {
        std::function<void()> menu;
        std::function<void()> tabs;
    };

    // `icons` gives the suggestions their sites' icons; may be null.
    Toolbar(BrowserHomeState& state, SiteIcons* icons, Actions actions);

    void update();
    // The forward button needs room; narrow windows go without it.
    void setForwardShown(bool shown);
    // A narrow window's toolbar keeps every control but packs them closer, so that the address
    // field gets what room there is.
    void setNarrow(bool narrow);

    AddressBar& addressBar() { return _address; }
    SuggestionPopover& suggestions() { return _suggestions; }
    Gtk::Button& back() { return *_back; }
    Gtk::Button& forward() { return *_forward; }
    Gtk::Button& reload() { return *_reload; }
    Gtk::Button& menu() { return *_menu; }
    Gtk::Button& tabs() { return *_tabs; }

  private:
    BrowserHomeState& _state;
    Actions _actions;
    PageCommands _commands;
    AddressBar _address;
    SuggestionPopover _suggestions;
    Gtk::Button* _back;
    Gtk::Button* _forward;
    Gtk::Button* _reload;
    Gtk::Button* _menu;
    Gtk::Button* _tabs;
};

}  // namespace quillfern
