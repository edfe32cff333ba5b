#pragma once

#include <sigc++/connection.h>
#include <webkit/webkit.h>

#include <memory>

#include "async/g_object_ptr.h"
#include "content/page_host.h"
#include "core/browser_home_state.h"
#include "platform/libsecret_secure_store.h"
#include "platform/profile_paths.h"
#include "platform/system_clock.h"
#include "platform/system_random_source.h"
#include "shell/home_content.h"
#include "ui/browser_home.h"

namespace quillfern {

// The browser window as the root holds it: the window state with its services, the page host
// over the profile's network session, and the window's views. Built once; a rebuild only hands
// the state the root's new values, so tabs and pages survive it.
class BrowserHomeContent : public HomeContent {
  public:
    BrowserHomeContent(PreferenceStore& preferences, HomeEnvironment environment,
                       const ProfilePaths& paths);

    Gtk::Widget& widget() override { return *_home; }
    void rebuild(HomeEnvironment environment) override;

  private:
    void start();

    LibsecretSecureStore _secureStore;
    SystemClock _clock;
    SystemRandomSource _random;
    BrowserHomeState _state;
    GObjectPtr<WebKitNetworkSession> _session;
    PageHost _pageHost;
    std::unique_ptr<BrowserHome> _home;
    sigc::connection _startOnFirstShow;
};

}  // namespace quillfern
