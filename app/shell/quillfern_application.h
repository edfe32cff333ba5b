#pragma once

#include <gtkmm/application.h>

#include <memory>

#include "platform/preference_store.h"
#include "platform/profile_paths.h"
#include "shell/home_content.h"
#include "shell/launch_options.h"
#include "shell/quillfern_browser.h"

namespace quillfern {

// The composition root: one application instance per profile, registered on the session bus.
// On the first activation it makes sure the facilities the browser needs are usable, then
// opens the root window; later launches on the same profile bring that window forward.
class QuillfernApplication {
  public:
    QuillfernApplication(const LaunchOptions& options, HomeFactory makeHome);
    ~QuillfernApplication();

    int run(int argc, char** argv);

  private:
    void activate();
    Task<void> openWindow();

    Glib::RefPtr<Gtk::Application> _application;
    ProfilePaths _paths;
    HomeFactory _makeHome;
    std::unique_ptr<PreferenceStore> _preferences;
    std::unique_ptr<QuillfernBrowser> _window;
    bool _starting = false;
};

}  // namespace quillfern
