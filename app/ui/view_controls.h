#pragma once

#include <sigc++/sigc++.h>

#include "content/page_host.h"
#include "content/page_inspector.h"
#include "content/page_print.h"
#include "content/page_zoom.h"
#include "platform/preference_store.h"
#include "ui/browser_home.h"
#include "ui/page_keys.h"

namespace quillfern {

// Binds what the current page's view does to the window: its load progress to the address
// field, its zoom to the keys, the scroll wheel and the field's indicator, its web inspector to
// F12 and Ctrl+Shift+I, and printing to Ctrl+P.
class ViewControls : public sigc::trackable {
  public:
    ViewControls(BrowserHome& home, PageHost& pages, PreferenceStore& preferences);

    PageZoom& zoom() { return _zoom; }
    PageInspector& inspector() { return _inspector; }
    PagePrint& print() { return _print; }

  private:
    void onViewCreated(WebView& view, const BrowserTab& tab);
    void onProgress(double fraction);
    void clearProgress();
    void onStateChanged();
    void showZoom();
    void attachKeys();
    GtkWindow* window() const;

    BrowserHome& _home;
    PageZoom _zoom;
    PageInspector _inspector;
    PagePrint _print;
    PageKeys _keys;
};

}  // namespace quillfern
