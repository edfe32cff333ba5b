#pragma once

#include <webkit/webkit.h>

#include <memory>

#include "async/g_object_ptr.h"
#include "async/lifetime.h"
#include "async/task.h"
#include "content/download_handoff.h"
#include "content/downloads.h"
#include "content/page_host.h"
#include "content/permission_prompt.h"
#include "content/profile_engine.h"
#include "content/site_icons.h"
#include "core/browser_home_state.h"
#include "core/open_url_bridge.h"
#include "platform/libsecret_secure_store.h"
#include "platform/method_channel.h"
#include "platform/profile_paths.h"
#include "platform/system_clock.h"
#include "platform/system_random_source.h"
#include "platform/xdg_documents.h"
#include "shell/home_content.h"
#include "ui/browser_home.h"
#include "ui/download_progress_list.h"
#include "ui/home_menu.h"
#include "ui/host/download_handoff_host.h"
#include "ui/view_controls.h"

namespace quillfern {

// The browser window as the root holds it: the window state with its services, the page host
// over the profile's network session, the window's views, and the page tools, downloads and
// host channels wired to them. Built once; a rebuild only hands the state the root's new
// values, so tabs and pages survive it.
class BrowserHomeContent : public HomeContent {
  public:
    // `engine`: the profile's web engine, whose processes and rule lookup may have started
    // already; it must outlive the content. `accountOrigin`: the account service the launch
    // asks for (HomeServices).
    BrowserHomeContent(PreferenceStore& preferences, HomeEnvironment environment,
                       const ProfilePaths& paths, MethodMessenger& messenger, ProfileEngine& engine,
                       std::optional<std::string> accountOrigin = std::nullopt);
    ~BrowserHomeContent() override;

    Gtk::Widget& widget() override { return *_home; }
    void rebuild(HomeEnvironment environment) override;

  private:
    void showHandoffProgress();
    void start();
    // Loads or compiles the rules while the window starts; the page host holds the first
    // views' requests until they are settled, so that no page loads unfiltered.
    Task<void> prepareContentBlockers();
    GtkWindow* window() const;

    LibsecretSecureStore _secureStore;
    SystemClock _clock;
    SystemRandomSource _random;
    XdgDocuments _documents;
    BrowserHomeState _state;
    ProfileEngine& _engine;
    SiteIcons _siteIcons;
    PageHost _pageHost;
    std::unique_ptr<BrowserHome> _home;
    std::unique_ptr<HomeMenu> _menu;
    std::unique_ptr<ViewControls> _viewControls;
    std::unique_ptr<PermissionPrompt> _permissions;
    DownloadHandoff _handoff;
    DownloadHandoffHost _handoffHost;
    std::unique_ptr<Downloads> _downloads;
    OpenUrlBridge _openUrlBridge;
    sigc::connection _startOnFirstShow;
    sigc::connection _findRequested;
    sigc::connection _stateNotices;
    Lifetime _lifetime;
};

}  // namespace quillfern
