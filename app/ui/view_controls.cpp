/*
 * Ties the page views and the zoom to the toolbar's address field. Each new view's load progress
 * drives the field's progress bar, and zoom changes update its percentage. The page keys are
 * attached to the window once the home widget is realized. The key callbacks reach zoom, inspector
 * and print through this object.
 */
#include "ui/view_controls.h"

#include "core/zoom_levels.h"

namespace quillfern {

ViewControls::ViewControls(BrowserHome& home, PageHost& pages, PreferenceStore& preferences)
    : _home(home),
      _zoom(home.state(), pages, preferences),
      _inspector(pages),
      _print(pages),
      _keys(PageKeyActions{
          .ownPageOnTop = [this] { return _home.ownPageOnTop(); },
          .zoomIn = [this] { _zoom.zoomIn(); },
          .zoomOut = [this] { _zoom.zoomOut(); },
          .zoomReset = [this] { _zoom.reset(); },
          .inspect = [this] { _inspector.toggle(); },
          .print = [this] { _print.showDialog(window(), _home.state().tab().title); },
      }) {
    pages.viewCreated.connect(sigc::mem_fun(*this, &ViewControls::onViewCreated));
    home.state().changed.connect(sigc::mem_fun(*this, &ViewControls::onStateChanged));
    _zoom.levelChanged.connect(sigc::hide(sigc::mem_fun(*this, &ViewControls::showZoom)));
    home.toolbar().addressBar().zoomResetRequested.connect(sigc::mem_fun(_zoom, &PageZoom::reset));
    home.signal_realize().connect(sigc::mem_fun(*this, &ViewControls::attachKeys));
    // The home may already be realized, in which case the realize signal will not fire again.
    // Attaching here covers that case; without it the keys would stay unbound.
    if (home.get_realized()) {
        attachKeys();
    }
    // Shows the starting zoom at once, before any levelChanged is emitted.
    showZoom();
}

void ViewControls::attachKeys() {
    // Before the home sits in a window its root is not a Gtk::Window, so nothing is attached.
    if (auto* window = dynamic_cast<Gtk::Window*>(_home.get_root())) {
        _keys.attach(*window);
    }
}

GtkWindow* ViewControls::window() const {
    auto* window = dynamic_cast<Gtk::Window*>(_home.get_root());
    return window != nullptr ? window->gobj() : nullptr;
}

void ViewControls::onViewCreated(WebView& view, const BrowserTab&) {
    // A new view starts with an empty bar, so progress left over from the previous view does not
    // linger.
    clearProgress();
    view.loadProgressChanged.connect(sigc::mem_fun(*this, &ViewControls::onProgress));
    view.loadFinished.connect(sigc::hide(sigc::mem_fun(*this, &ViewControls::clearProgress)));
    view.loadFailed.connect(sigc::hide(sigc::mem_fun(*this, &ViewControls::clearProgress)));
}

// A page that has all arrived shows no bar, even while its title is still being asked for.
void ViewControls::onProgress(double fraction) {
    // For example, 0.4 shows 40 percent, while 1.0 is passed as 0 and hides the bar.
    _home.toolbar().addressBar().showProgress(fraction < 1.0 ? fraction : 0.0);
}

void ViewControls::clearProgress() {
    _home.toolbar().addressBar().showProgress(0.0);
}

// A tab switch or the start page end the load on screen.
void ViewControls::onStateChanged() {
    if (!_home.state().loading) {
        clearProgress();
    }
}

void ViewControls::showZoom() {
    _home.toolbar().addressBar().showZoom(ZoomLevels::percent(_zoom.level()));
}

}  // namespace quillfern
