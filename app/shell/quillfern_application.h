#pragma once

#include <gtkmm/application.h>

#include <memory>

#include "platform/host/open_url_host.h"
#include "platform/method_channel.h"
#include "platform/preference_store.h"
#include "platform/profile_paths.h"
#include "shell/home_content.h"
#include "shell/launch_options.h"
#include "shell/quillfern_browser.h"

namespace quillfern {

// The composition root: one application instance per profile, registered on the session bus.
// On the first activation it makes sure the facilities the browser needs are usable, then
// opens the root window; later launches on the same profile bring that window forward. The
// addresses on the command line of every launch, the first and the later ones (which GLib
// forwards to this instance over D-Bus), go to the browser over the open-URL channel.
class QuillfernApplication {
  public:
    // `messenger` carries the channels between the browser and this host; it must outlive the
    // application.
    QuillfernApplication(const LaunchOptions& options, MethodMessenger& messenger,
                         HomeFactory makeHome);
    ~QuillfernApplication();

    int run(int argc, char** argv);

  private:
    void activate();
    int commandLine(const Glib::RefPtr<Gio::ApplicationCommandLine>& commandLine);
    Task<void> openWindow();

    Glib::RefPtr<Gtk::Application> _application;
    ProfilePaths _paths;
    HomeFactory _makeHome;
    OpenUrlHost _openUrlHost;
    std::unique_ptr<PreferenceStore> _preferences;
    std::unique_ptr<QuillfernBrowser> _window;
    bool _starting = false;
};

}  // namespace quillfern
