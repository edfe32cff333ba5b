#pragma once

#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <string>

#include "async/task.h"
#include "model/entry.h"
#include "platform/clock.h"
#include "platform/documents.h"
#include "platform/random_source.h"
#include "ui/browser_home.h"
#include "ui/main_menu.h"
#include "ui/share_popover.h"

namespace quillfern {

// What the menu's entries need besides the window.
struct HomeMenuServices {
    Documents& documents;
    Clock& clock;
    RandomSource& random;
    // Pushes the profile page and completes when it is closed; empty until there is one.
    std::function<Task<void>()> profile;
};

// The window's main menu and what its entries open: the page tools, the settings page, the
// list pages and sharing the page's address. Opens on the toolbar's menu button; Ctrl+D
// bookmarks and Ctrl+F finds as its entries do. Lives as long as the window's content.
class HomeMenu {
  public:
    HomeMenu(BrowserHome& home, HomeMenuServices services);
    HomeMenu(const HomeMenu&) = delete;
    HomeMenu& operator=(const HomeMenu&) = delete;
    ~HomeMenu();

    // Opens the menu sheet; completes when it is closed.
    Task<void> menu();
    // Pushes the settings page; completes when the user leaves it.
    Task<void> settings();
    // Pushes a page listing `entries` under `title`, web pages with their sites' icons when
    // `withIcons`; completes when it is closed.
    Task<void> listPage(std::string title, EntryList entries, bool withIcons = false);
    // Offers the current page's address to share; nothing on the start page.
    void share();
    // Asks for a text and marks its matches in the page, from the menu's entry and Ctrl+F alike.
    void startFind();

    // The popover of the last share from the menu, while it exists.
    SharePopover* sharePopover() { return _share.get(); }

  private:
    MainMenu::Actions menuActions();
    void start(Task<void> task, const char* what);

    BrowserHome& _home;
    BrowserHomeState& _state;
    HomeMenuServices _services;
    std::unique_ptr<SharePopover> _share;
    sigc::connection _menuRequested;
    sigc::connection _bookmarkRequested;
};

}  // namespace quillfern
