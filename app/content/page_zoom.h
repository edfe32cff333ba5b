#pragma once

#include <sigc++/sigc++.h>

#include "content/page_host.h"
#include "core/browser_home_state.h"
#include "core/zoom_levels.h"
#include "platform/preference_store.h"

namespace quillfern {

// Zooms the current tab's page and remembers the level per site: in the profile for normal
// tabs, in memory for private ones. A site's level is applied whenever a view reaches it, and
// Ctrl with the scroll wheel over the page zooms it too.
class PageZoom : public sigc::trackable {
  public:
    PageZoom(BrowserHomeState& state, PageHost& pages, PreferenceStore& preferences);

    void zoomIn();
    void zoomOut();
    void reset();
    // The current page's level; 1.0 on the start page.
    double level() const { return _level; }

    // The level shown changed: another site, another tab, or the user zoomed.
    sigc::signal<void(double)> levelChanged;

  private:
    void onViewCreated(WebView& view, const BrowserTab& tab);
    void onStateChanged();
    // Applies the level of the site whose page the current view has just put on screen.
    void applySiteLevel();
    // Puts `level` into the page on screen. The engine passes a level only to the web
    // process of the page committed at the time, keeps it for the next page without asking
    // that page's process, and drops a level equal to the one it keeps; so a new page,
    // possibly in another process, gets the level sent again whatever the engine keeps.
    static void putLevel(WebKitWebView* view, double level);
    void setLevel(double level);
    void show(double level);
    bool onScroll(double dy);

    BrowserHomeState& _state;
    PageHost& _pages;
    PreferenceStore& _preferences;
    ZoomLevels _levels;
    double _level = 1.0;
    // Smooth scrolling reports fractions of a step; they add up to one.
    double _scrolled = 0;
};

}  // namespace quillfern
