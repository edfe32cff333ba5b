#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <memory>

#include "core/home_environment.h"
#include "platform/preference_store.h"

namespace quillfern {

// The browser window's content as the root holds it. It is built once, when the catalogue is
// in, and afterwards only handed the root's values again on every rebuild: the window's own
// state (tabs, lists, the page on screen) must survive a change of language or theme.
class HomeContent {
  public:
    virtual ~HomeContent() = default;

    virtual Gtk::Widget& widget() = 0;
    virtual void rebuild(HomeEnvironment environment) = 0;
};

// Builds the content over the profile's preference store, which is open by the time the
// catalogue has loaded.
using HomeFactory = std::function<std::unique_ptr<HomeContent>(PreferenceStore& preferences,
                                                               HomeEnvironment environment)>;

}  // namespace quillfern
