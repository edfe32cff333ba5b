#pragma once

#include <gtkmm/applicationwindow.h>
#include <gtkmm/stack.h>

#include <memory>

#include "shell/home_content.h"
#include "shell/quillfern_browser_state.h"
#include "shell/theme.h"
#include "shell/theme_cross_fade.h"

namespace quillfern {

// The application root: one window that shows a loading view until the catalogue is in,
// then the browser window's content built by `makeHome`, or, when the preference store could
// not be opened, a message that says so. Title, theme and content follow the
// root state on every change of it; a change of theme cross-fades the window.
class QuillfernBrowser : public Gtk::ApplicationWindow {
  public:
    // The home is built over the store `state` loaded from, once the catalogue is in.
    QuillfernBrowser(std::unique_ptr<QuillfernBrowserState> state, HomeFactory makeHome);

    QuillfernBrowserState& state() { return *_state; }
    // The browser window's content; null while loading.
    HomeContent* home() { return _home.get(); }

  private:
    void rebuild();
    HomeEnvironment environment();

    std::unique_ptr<QuillfernBrowserState> _state;
    HomeFactory _makeHome;
    Theme _theme;
    Gtk::Stack _pages;
    ThemeCrossFade _crossFade{_pages};
    // Last, so it goes first: before the state its callbacks reach.
    std::unique_ptr<HomeContent> _home;
    sigc::connection _firstShow;
};

}  // namespace quillfern
