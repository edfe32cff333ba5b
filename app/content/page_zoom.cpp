#include "content/page_zoom.h"

#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/widget.h>

#include <cmath>

#include "async/spawn.h"

namespace quillfern {

PageZoom::PageZoom(BrowserHomeState& state, PageHost& pages, PreferenceStore& preferences)
    : _state(state), _pages(pages), _preferences(preferences) {
    try {
        if (auto stored = _preferences.getString(ZoomLevels::kPreferenceKey)) {
            _levels = ZoomLevels::fromJson(*stored);
        }
    } catch (const PreferenceTypeError&) {
        // A value of another type is no level; the first zoom replaces it.
    }
    _pages.viewCreated.connect(sigc::mem_fun(*this, &PageZoom::onViewCreated));
    _state.changed.connect(sigc::mem_fun(*this, &PageZoom::onStateChanged));
}

// The start page has no zoom.
void PageZoom::onStateChanged() {
    if (_pages.currentView() == nullptr || _state.tab().url.empty()) {
        show(1.0);
    }
}

void PageZoom::onViewCreated(WebView& view, const BrowserTab& tab) {
    auto* widget = Glib::wrap(view.widget());
    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::VERTICAL);
    scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The controller stays with the view; the handler goes with this object.
    scroll->signal_scroll().connect(
        sigc::track_obj(
            [this, controller = scroll.get()](double, double dy) {
                if ((controller->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
                    Gdk::ModifierType{}) {
                    return false;
                }
                return onScroll(dy);
            },
            *this),
        false);
    widget->add_controller(scroll);
    // Only at the commit: a level set while a page is still on its way would go to the
    // process of the page it replaces, not to the one the engine picked for it.
    view.pageCommitted.connect(sigc::mem_fun(*this, &PageZoom::applySiteLevel));
    double level = _levels.levelFor(ZoomLevels::hostOf(tab.url), tab.isPrivate);
    webkit_web_view_set_zoom_level(view.engine(), level);
    show(level);
}

bool PageZoom::onScroll(double dy) {
    _scrolled += dy;
    if (std::abs(_scrolled) < 1.0) {
        return true;
    }
    if (_scrolled < 0) {
        zoomIn();
    } else {
        zoomOut();
    }
    _scrolled = 0;
    return true;
}

void PageZoom::applySiteLevel() {
    WebView* view = _pages.currentView();
    if (view == nullptr) {
        return;
    }
    const char* uri = webkit_web_view_get_uri(view->engine());
    double level =
        _levels.levelFor(ZoomLevels::hostOf(uri != nullptr ? uri : ""), _state.tab().isPrivate);
    putLevel(view->engine(), level);
    show(level);
}

void PageZoom::putLevel(WebKitWebView* view, double level) {
    if (webkit_web_view_get_zoom_level(view) == level) {
        // Any other level makes the engine send the right one after it.
        webkit_web_view_set_zoom_level(view, level == 1.0 ? 1.1 : 1.0);
    }
    webkit_web_view_set_zoom_level(view, level);
}

void PageZoom::zoomIn() {
    setLevel(ZoomLevels::stepIn(_level));
}

void PageZoom::zoomOut() {
    setLevel(ZoomLevels::stepOut(_level));
}

void PageZoom::reset() {
    setLevel(1.0);
}

void PageZoom::setLevel(double level) {
    WebView* view = _pages.currentView();
    if (view == nullptr) {
        return;
    }
    const char* uri = webkit_web_view_get_uri(view->engine());
    std::string host = ZoomLevels::hostOf(uri != nullptr ? uri : _state.tab().url);
    bool isPrivate = _state.tab().isPrivate;
    _levels.set(host, isPrivate, level);
    level = _levels.levelFor(host, isPrivate);
    webkit_web_view_set_zoom_level(view->engine(), level);
    show(level);
    if (!isPrivate && !host.empty()) {
        spawn(_preferences.set(std::string(ZoomLevels::kPreferenceKey), _levels.toJson()),
              "storing the zoom levels");
    }
}

void PageZoom::show(double level) {
    if (std::abs(level - _level) > 1e-9) {
        _level = level;
        levelChanged.emit(level);
    }
}

}  // namespace quillfern
