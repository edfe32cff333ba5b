/*
 * Turns on the developer extras in every web view the page host creates, and opens, closes or
 * reports the engine's inspector for whichever view is current at the moment of each call. It
 * keeps no state of its own besides the host reference, so every answer is read fresh from the
 * engine.
 */
#include "content/page_inspector.h"

namespace quillfern {

PageInspector::PageInspector(PageHost& pages) : _pages(pages) {
    _pages.viewCreated.connect([](WebView& view, const BrowserTab&) {
        webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view.engine()),
                                                    TRUE);
    });
}

void PageInspector::show() {
    if (WebView* view = _pages.currentView()) {
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(view->engine());
        webkit_web_inspector_show(inspector);
        webkit_web_inspector_attach(inspector);
    }
}

void PageInspector::toggle() {
    WebView* view = _pages.currentView();
    if (view == nullptr) {
        return;
    }
    if (shown()) {
        webkit_web_inspector_close(webkit_web_view_get_inspector(view->engine()));
    } else {
        show();
    }
}

// The inspector has a web view of its own only while it is open, so a non-null one counts as
// shown.
bool PageInspector::shown() const {
    WebView* view = _pages.currentView();
    return view != nullptr && webkit_web_inspector_get_web_view(
                                  webkit_web_view_get_inspector(view->engine())) != nullptr;
}

}  // namespace quillfern
