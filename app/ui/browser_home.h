#pragma once

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include <functional>
#include <memory>

#include "content/site_icons.h"
#include "core/browser_home_state.h"
#include "core/page_commands.h"
#include "ui/page_area.h"
#include "ui/page_stack.h"
#include "ui/reader_panel.h"
#include "ui/shortcut_keys.h"
#include "ui/start_page.h"
#include "ui/tab_strip.h"
#include "ui/toast_notices.h"
#include "ui/toolbar.h"
#include "ui/window_dialogs.h"
#include "ui/window_layers.h"

namespace quillfern {

// The browser window's content, drawn from the window state and redrawn on each change of it.
// Wide windows show the tab strip with the toolbar above the page; narrow ones only the page
// with the toolbar below it.
//
// A plain widget around one child rather than a box: a box hands its allocation to its layout
// manager and never sees its own width, which the layout switch depends on.
class BrowserHome : public Gtk::Widget {
  public:
    static constexpr int kWideWidth = 700;
    static constexpr int kForwardWidth = 380;

    // Gives the widget of the current tab's web view, owned by the page host, or null while
    // the tab shows the start page. Asked on every redraw, after the page host has followed
    // the change; the same view is kept on screen untouched.
    using PageView = std::function<GtkWidget*()>;

    // `icons` gives tabs, suggestions and lists their sites' icons; without it they show the
    // globe.
    BrowserHome(BrowserHomeState& state, PageView pageView, SiteIcons* icons = nullptr);
    ~BrowserHome() override;

    // Opens the tab sheet; completes when it is closed.
    Task<void> tabPanel();

    // Emitted by the toolbar's menu button.
    sigc::signal<void()> menuRequested;
    // Emitted by Ctrl+F.
    sigc::signal<void()> findRequested;
    // Emitted by Ctrl+D.
    sigc::signal<void()> bookmarkRequested;

    // Puts the window's shortcuts on the keyboard of the window this content is shown in, from
    // now on and for as long as it lives.
    void registerKeyboardHandler();

    // True while nothing covers the window's own content: no sheet, dialog, pushed page or
    // popover (the address field's suggestions cover nothing).
    bool ownPageOnTop();
    // True while the keyboard focus is in the current page's web view, or nowhere (as after an
    // address was opened).
    bool pageHasFocus();
    bool isWide() const { return _wide; }

    BrowserHomeState& state() { return _state; }
    // Null when the window shows no site icons.
    SiteIcons* siteIcons() { return _siteIcons; }
    WindowLayers& layers() { return _layers; }
    PageStack& pages() { return _pages; }
    Dialogs& dialogs() { return _dialogs; }
    WindowDialogs& windowDialogs() { return _dialogs; }
    Notices& notices() { return *_notices; }
    Toolbar& toolbar() { return _toolbar; }
    TabStrip& tabStrip() { return _strip; }
    StartPage& startPage() { return _startPage; }
    ReaderPanel& readerPanel() { return _readerPanel; }
    PageArea& pageArea() { return _pageArea; }

    void redraw();

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    void releaseContent();
    void applyWidth();
    void attachShortcuts();

    BrowserHomeState& _state;
    PageView _pageView;
    SiteIcons* _siteIcons;
    PageCommands _commands;
    StartPage _startPage;
    ReaderPanel _readerPanel;
    PageArea _pageArea;
    Toolbar _toolbar;
    TabStrip _strip;
    Gtk::Box _base;
    WindowLayers _layers;
    // The only child: the toast overlay over the window's layers.
    Gtk::Widget* _content;
    AdwToastOverlay* _toastOverlay;
    std::unique_ptr<ToastNotices> _notices;
    WindowDialogs _dialogs;
    PageStack _pages;
    ShortcutKeys _shortcuts;
    bool _shortcutsRegistered = false;

    int _width = kWideWidth;
    bool _wide = true;
    bool _forwardShown = true;
    bool _widthPending = false;
    // The tab whose start page is on screen, so that its search field starts empty for
    // another tab.
    std::int64_t _startPageTab = 0;
};

}  // namespace quillfern
