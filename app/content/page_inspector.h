#pragma once

#include "content/page_host.h"

namespace quillfern {

// The engine's web inspector for the current page: every view gets the developer extras (and
// with them "Inspect Element" in the page's context menu); `show` opens the inspector docked
// in the window, `toggle` opens it or closes it again.
class PageInspector : public sigc::trackable {
  public:
    explicit PageInspector(PageHost& pages);

    // Does nothing on the start page.
    void show();
    // Closes the current page's inspector while it is open, or opens it.
    void toggle();
    // True while the current page's inspector is open.
    bool shown() const;

  private:
    PageHost& _pages;
};

}  // namespace quillfern
