#pragma once

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "async/g_object_ptr.h"
#include "content/page_host.h"
#include "content/site_icons.h"
#include "core/browser_home_state.h"
#include "platform/xdg_documents.h"
#include "support/counting_random_source.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "support/memory_secure_store.h"
#include "support/recording_notices.h"
#include "support/scripted_dialogs.h"
#include "support/site_server.h"
#include "support/temp_dir.h"
#include "ui/browser_home.h"
#include "ui/home_menu.h"

namespace quillfern::test {

// The text pdftotext reads from the PDF at `path`, or "" when it cannot read it.
std::string pdfText(const std::filesystem::path& path);

// The browser window on the test display, wired as the browser wires it: its page area shows
// the page host's real web view over the profile's session, its menu opens the page tools. The
// loopback site serves the pages; the documents folder is a temporary one; texts look up as
// "T:<key>".
class WebPageFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    static std::string t(std::string_view key) { return "T:" + std::string(key); }

    // Opens the site's page at `path` in the current tab and waits until it has loaded.
    void open(std::string_view path);
    // Waits until the current tab's page has loaded.
    void waitForLoad();
    // Runs `script` in the current page and gives its value as JSON text.
    std::optional<std::string> evaluate(std::string script);
    PageHost& pageHost() { return *_host; }
    SiteIcons& siteIcons() { return *_siteIcons; }
    WebKitNetworkSession* session() { return _session.get(); }

    TempDir profile;
    SiteServer site;
    MemoryPreferenceStore preferences;
    MemorySecureStore secureStore;
    ManualClock clock;
    CountingRandomSource random;
    XdgDocuments documents{profile.path() / "Documents"};
    BrowserHomeState state{HomeServices{
        .preferences = preferences, .secureStore = secureStore, .clock = clock, .random = random}};
    // Stand-ins for the window's own, for calling a tool directly.
    ScriptedDialogs dialogs;
    RecordingNotices notices;

    BrowserHome* home = nullptr;
    std::unique_ptr<HomeMenu> menu;

  private:
    GObjectPtr<WebKitNetworkSession> _session;
    std::unique_ptr<SiteIcons> _siteIcons;
    std::unique_ptr<PageHost> _host;
    std::unique_ptr<Gtk::Window> _window;
};

// The event controller of `widget` named `name`, or null.
GtkEventController* controllerNamed(Gtk::Widget& widget, const char* name);

}  // namespace quillfern::test
