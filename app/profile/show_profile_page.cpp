/*
 * The page object lives in this coroutine's frame, so it exists exactly as long as the push is
 * awaited; its close callback pops the top page, which ends that await.
 */
#include "profile/show_profile_page.h"

#include "async/spawn.h"
#include "profile/browser_profile_page.h"

namespace quillfern {

Task<void> showProfilePage(BrowserHome& home) {
    BrowserHomeState& state = home.state();
    // Asked for during start-up, the page opens once the sync engine has read its state.
    Task<void> starting = state.started();
    co_await std::move(starting);
    // With no sync engine after start-up there is nothing to show, so the task ends without
    // pushing a page.
    if (!state.sync) {
        co_return;
    }
    PageStack& pages = home.pages();
    BrowserProfilePage page(BrowserProfilePageFields{
                                .account = state.account,
                                .sync = *state.sync,
                                .t = [&state](std::string_view key) { return state.t(key); },
                                .language = state.environment().language,
                                .navigate =
                                    [&state](std::string url) {
                                        // Each navigation runs as its own detached task, so the
                                        // page's callback returns at once.
                                        spawn(state.navigate(std::move(url)),
                                              "opening an account page");
                                    },
                            },
                            home.layers(), [&pages] { pages.closeTop(); });
    co_await pages.push(state.t("ui_personal_center"), page);
}

}  // namespace quillfern
