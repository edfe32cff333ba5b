#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/listbox.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "content/site_icons.h"
#include "core/browser_home_state.h"

namespace quillfern {

// The content of the tab sheet: every tab as a row (the current one selected) with a close
// button, and buttons for a new normal or private tab. Built once from the tabs as they are;
// the sheet is reopened rather than redrawn.
class TabPanel : public Gtk::Box {
  public:
    struct Actions {
        std::function<void(std::int64_t id)> select;
        std::function<void(std::int64_t id)> close;
        std::function<void(bool isPrivate)> newTab;
    };

    // `icons` gives the rows their sites' icons; may be null.
    TabPanel(const BrowserHomeState& state, SiteIcons* icons, Actions actions);

    Gtk::ListBox& list() { return _list; }
    Gtk::Button& headerAddButton() { return *_headerAdd; }
    Gtk::Button& newTabButton() { return _newTab; }
    Gtk::Button& privateTabButton() { return _privateTab; }
    // The close button of the row at `index`.
    Gtk::Button& closeButton(int index);

  private:
    Gtk::ListBoxRow* makeRow(const BrowserTab& tab, const BrowserHomeState& state,
                             SiteIcons* icons);

    Actions _actions;
    Gtk::Button* _headerAdd;
    Gtk::ListBox _list;
    // The tab each row stands for, by row index.
    std::vector<std::int64_t> _rowIds;
    std::vector<Gtk::Button*> _closeButtons;
    Gtk::Button _newTab;
    Gtk::Button _privateTab;
};

}  // namespace quillfern
