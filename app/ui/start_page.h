#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace quillfern {

// What a tab without an address shows: the browser's name, whether the tab is private, a
// search field of its own and two quick links.
class StartPage : public Gtk::Box {
  public:
    struct Texts {
        std::string appName;
        // "ui_private" for a private tab, "ui_new_tab_2" otherwise.
        std::string kind;
        std::string searchHint;
    };

    // `accountOrigin` gives the account service the window signs in to, for the account link.
    StartPage(std::function<void(std::string)> navigate,
              std::function<std::string()> accountOrigin);

    void update(const Texts& texts);
    // Empties the search field, as for a page shown afresh.
    void clear() { _search.set_text(""); }

    const Gtk::Label& kindLabel() const { return _kind; }
    Gtk::Entry& searchField() { return _search; }
    Gtk::Button& accountLink() { return _accountLink; }
    Gtk::Button& wikipediaLink() { return _wikipediaLink; }

  private:
    std::function<void(std::string)> _navigate;
    std::function<std::string()> _accountOrigin;
    Gtk::Box _column;
    Gtk::Label _title;
    Gtk::Label _kind;
    Gtk::Box _searchBox;
    Gtk::Entry _search;
    Gtk::Button _accountLink;
    Gtk::Button _wikipediaLink;
};

}  // namespace quillfern
