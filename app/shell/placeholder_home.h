#pragma once

#include <gtkmm/box.h>

#include "shell/home_content.h"

namespace quillfern {

// An empty page in the place of the browser window's content.
class PlaceholderHome : public HomeContent {
  public:
    Gtk::Widget& widget() override { return _page; }
    void rebuild(HomeEnvironment) override {}

  private:
    Gtk::Box _page;
};

}  // namespace quillfern
