#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <string>
#include <vector>

#include "core/browser_home_state.h"
#include "ui/sheet.h"

namespace quillfern {

// The content of the main menu sheet: the window's pages and page tools as a column of rows,
// each an icon and a title, in two dividers' groups. Built once when the menu opens, so the
// desktop/mobile row reads as the flag was then. A row only reports its choice; the sheet is
// closed before the action starts.
class MainMenu : public Gtk::Box {
  public:
    // What the rows do, in their order on screen.
    struct Actions {
        std::function<void()> profile;
        std::function<void()> newPrivateTab;
        std::function<void()> bookmark;
        std::function<void()> bookmarks;
        std::function<void()> history;
        std::function<void()> downloads;
        std::function<void()> reader;
        std::function<void()> translate;
        std::function<void()> findInPage;
        std::function<void()> savePdf;
        std::function<void()> toggleDesktopSite;
        std::function<void()> share;
        std::function<void()> settings;
    };

    static constexpr int kWidthInWideWindow = 460;
    static constexpr double kHeightShare = 0.74;

    // The sheet's size rules: 460 wide in a wide window, the full width otherwise; as tall as
    // the rows need, at most 74 % of the window, scrolling beyond.
    static SheetGeometry geometry();

    // `chosen` runs first on every tap (it closes the sheet), then the row's action.
    MainMenu(const BrowserHomeState& state, Actions actions, std::function<void()> chosen);

    const std::vector<Gtk::Button*>& rows() const { return _rows; }

  private:
    void addRow(const char* icon, const std::string& title, const std::function<void()>& action);
    void addDivider();

    std::function<void()> _chosen;
    Gtk::Box _column;
    std::vector<Gtk::Button*> _rows;
};

}  // namespace quillfern
