/*
 * Assembles the browser window. Members are built in declaration order, so the secure store, clock
 * and random source exist before the state that takes them. The body then adds the views, menu,
 * tools and downloads over that state, starts preparing the content blockers, and leaves the
 * state's start step to the first mapping of the home widget. The destructor cuts the signal links
 * whose handlers reach members that are destroyed before their sources.
 */
#include "shell/browser_home_content.h"

#include <glib.h>

#include "async/spawn.h"
#include "platform/startup_timing.h"
#include "profile/show_profile_page.h"

namespace quillfern {

BrowserHomeContent::BrowserHomeContent(PreferenceStore& preferences, HomeEnvironment environment,
                                       const ProfilePaths& paths, MethodMessenger& messenger,
                                       ProfileEngine& engine,
                                       std::optional<std::string> accountOrigin)
    : _secureStore(paths),
      _state(HomeServices{.preferences = preferences,
                          .secureStore = _secureStore,
                          .clock = _clock,
                          .random = _random,
                          .requestedAccountOrigin = std::move(accountOrigin)}),
      _engine(engine),
      _siteIcons(_engine.session()),
      _pageHost(_state, _engine.session(), _engine.context(),
                PageHostHooks{
                    .contentBlockers = [this] { return _engine.blocker().ready(); },
                    .chooseDownloadDestination =
                        [this](std::string url) {
                            // `_downloads` and `_permissions` are only created in the constructor
                            // body, so these hooks rely on the page host not calling them while it
                            // is being built.
                            spawn(_downloads->chooseDownloadDestination(std::move(url)),
                                  "a download");
                        },
                    .askPermission =
                        [this](const PermissionRequest& request) {
                            return _permissions->askPermission(request);
                        },
                    .readyView = [this] { return _engine.readyView().take(); },
                }),
      _handoff(messenger),
      _handoffHost(
          messenger, [this] { return window(); },
          [this](std::string_view key) { return _state.t(key); }),
      _openUrlBridge(_state, messenger) {
    _state.setEnvironment(std::move(environment));
    _home = std::make_unique<BrowserHome>(
        _state,
        [this]() -> GtkWidget* {
            WebView* view = _pageHost.currentView();
            return view != nullptr ? view->widget() : nullptr;
        },
        &_siteIcons);
    // When the page host drops its view, the page area is cleared rather than left showing the
    // dropped widget.
    _pageHost.viewDropped.connect([this] { _home->pageArea().showPage(nullptr); });
    _menu = std::make_unique<HomeMenu>(
        *_home, HomeMenuServices{
                    .documents = _documents, .clock = _clock, .random = _random, .profile = [this] {
                        return showProfilePage(*_home);
                    }});
    _viewControls = std::make_unique<ViewControls>(*_home, _pageHost, preferences);
    _permissions = std::make_unique<PermissionPrompt>(
        _home->dialogs(), [this](std::string_view key) { return _state.t(key); });
    _downloads = std::make_unique<Downloads>(_state, _documents, _home->dialogs(), _home->notices(),
                                             _handoff, PartFileRecord(paths.data));

    // Set to wait before the rules task is spawned, so a view created meanwhile is held rather
    // than loaded unfiltered; contentBlockersSettled() in prepareContentBlockers releases it.
    _pageHost.waitForContentBlockers();
    spawn(prepareContentBlockers(), "preparing the content blockers");
    showHandoffProgress();
    _findRequested = _home->findRequested.connect([this] { _menu->startFind(); });
    _stateNotices = _state.noticeRequested.connect(
        [this](std::string text) { _home->notices().notice(std::move(text)); });

    // The start step puts the keyboard handler on the window, so it waits until there is one.
    _startOnFirstShow =
        _home->signal_map().connect(sigc::mem_fun(*this, &BrowserHomeContent::start));
}

BrowserHomeContent::~BrowserHomeContent() {
    // sigc connections stay live when destroyed, and members go in reverse order, so `_menu` is
    // gone before `_home` and `_home` before `_state`; without these calls a signal from either
    // could reach a destroyed member.
    _findRequested.disconnect();
    _stateNotices.disconnect();
    _startOnFirstShow.disconnect();
}

// Downloads handed to the desktop run on after the hand-off; their cards sit over the page's
// lower corner until they end, when the desktop notification takes over.
void BrowserHomeContent::showHandoffProgress() {
    auto* list = Gtk::make_managed<DownloadProgressList>();
    _home->pageArea().add_overlay(*list);
    _handoffHost.progress.connect(
        [list](const std::filesystem::path& path, std::int64_t written, auto total) {
            list->update(path.string(), path.filename().string(), written, total);
        });
    _handoffHost.finished.connect(
        [list](const std::filesystem::path& path, bool) { list->remove(path.string()); });
}

void BrowserHomeContent::start() {
    markStartupPhase("window shown");
    // Disconnects first so that a later map, after the window is hidden and shown again, does not
    // start the state twice.
    _startOnFirstShow.disconnect();
    _state.start(HomeStartHooks{
        .registerKeyboardHandler = [this] { _home->registerKeyboardHandler(); },
        .startOpenUrlBridge = [this] { _openUrlBridge.start(); },
    });
}

Task<void> BrowserHomeContent::prepareContentBlockers() {
    // The steps after the await use `_pageHost`, `_home` and `_state`, so they run only while
    // alive() still holds.
    LifetimeWatch watch = _lifetime.watch();
    bool failed = false;
    try {
        Task<ContentFilter> rules = _engine.blocker().rules();
        co_await std::move(rules);
    } catch (const std::exception& error) {
        // Pages still open, unfiltered; the next start tries again.
        g_warning("The content blockers are not available: %s", error.what());
        failed = true;
    }
    if (!watch.alive()) {
        co_return;
    }
    // The page host is settled whether or not loading failed, so waiting views go on, unfiltered
    // after a failure; the notice appears only when ad blocking is switched on.
    markStartupPhase(failed ? "content blockers failed" : "content blockers ready");
    _pageHost.contentBlockersSettled();
    if (failed && _state.adBlock) {
        _home->notices().notice(_state.t("ui_ad_block_unavailable"));
    }
}

GtkWindow* BrowserHomeContent::window() const {
    // Null until the home widget sits in a GtkWindow.
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(_home->gobj()));
    return root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

void BrowserHomeContent::rebuild(HomeEnvironment environment) {
    // Only the environment changes, inside the state's update, so tabs and pages built on the
    // state stay in place.
    _state.update([&] { _state.setEnvironment(std::move(environment)); });
}

}  // namespace quillfern
