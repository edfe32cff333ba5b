#include "shell/browser_home_content.h"

namespace quillfern {

namespace {

GObjectPtr<WebKitNetworkSession> profileSession(const ProfilePaths& paths) {
    std::string data = (paths.data / "web").string();
    std::string cache = (paths.cache / "web").string();
    return GObjectPtr<WebKitNetworkSession>::adopt(
        webkit_network_session_new(data.c_str(), cache.c_str()));
}

}  // namespace

BrowserHomeContent::BrowserHomeContent(PreferenceStore& preferences, HomeEnvironment environment,
                                       const ProfilePaths& paths)
    : _state(HomeServices{.preferences = preferences,
                          .secureStore = _secureStore,
                          .clock = _clock,
                          .random = _random}),
      _session(profileSession(paths)),
      _pageHost(_state, _session.get()) {
    _state.setEnvironment(std::move(environment));
    _home = std::make_unique<BrowserHome>(_state, [this]() -> GtkWidget* {
        WebView* view = _pageHost.page(_state.tab());
        return view != nullptr ? view->widget() : nullptr;
    });
    // The start step puts the keyboard handler on the window, so it waits until there is one.
    _startOnFirstShow =
        _home->signal_map().connect(sigc::mem_fun(*this, &BrowserHomeContent::start));
}

void BrowserHomeContent::start() {
    _startOnFirstShow.disconnect();
    _state.start(HomeStartHooks{});
}

void BrowserHomeContent::rebuild(HomeEnvironment environment) {
    _state.update([&] { _state.setEnvironment(std::move(environment)); });
}

}  // namespace quillfern
