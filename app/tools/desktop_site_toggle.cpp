/*
 * Flips the window's desktop-site flag. When a web view exists, it also switches the view's
 * content mode to match and reloads the page.
 */
#include "tools/desktop_site_toggle.h"

namespace quillfern {

Task<void> toggleDesktopSite(BrowserHomeState& state) {
    state.update([&] { state.desktopSite = !state.desktopSite; });
    std::shared_ptr<WebController> controller = state.webController;
    if (!controller) {
        co_return;
    }
    co_await controller->setContentMode(state.desktopSite ? ContentMode::desktop
                                                          : ContentMode::mobile);
    co_await controller->reload();
}

}  // namespace quillfern
