#pragma once

#include <gtkmm/application.h>

#include <functional>
#include <memory>
#include <vector>

#include "async/shared_outcome.h"
#include "platform/host/open_url_host.h"
#include "platform/method_channel.h"
#include "platform/preference_store.h"
#include "platform/profile_lock.h"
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
    // application. `prepareHome` starts, on the first activation and before the window is
    // built, work the home will need (the content rules), so that it runs beside the window's
    // construction.
    QuillfernApplication(const LaunchOptions& options, MethodMessenger& messenger,
                         HomeFactory makeHome, std::function<void()> prepareHome = {});
    ~QuillfernApplication();

    int run(int argc, char** argv);

  private:
    void activate();
    // Closes the window and ends the application, as the user's closing the window does.
    void quit();
    int commandLine(const Glib::RefPtr<Gio::ApplicationCommandLine>& commandLine);
    Task<void> openWindow();
    Task<void> openPreferences();

    Glib::RefPtr<Gtk::Application> _application;
    ProfilePaths _paths;
    HomeFactory _makeHome;
    std::function<void()> _prepareHome;
    OpenUrlHost _openUrlHost;
    // Held for the life of the process once taken, and let go after the store is closed.
    std::shared_ptr<ProfileLock> _profileLock;
    std::unique_ptr<PreferenceStore> _preferences;
    // Ends when the store is open, or failed to open (then `_preferences` stays null).
    SharedOutcome _preferencesOpened;
    std::unique_ptr<QuillfernBrowser> _window;
    bool _starting = false;
    std::vector<guint> _quitSignals;
};

}  // namespace quillfern
