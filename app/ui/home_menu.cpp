/*
 * Links the home window's menu and bookmark requests to menu code, and builds the action each menu
 * row runs. An action either changes the shared browser state at once or starts a coroutine
 * through start, which spawns it with a description of what it does. The coroutines push a sheet
 * or page and wait until it closes. Objects on a coroutine's frame, such as the sheet, the menu
 * content or a list page, live until that wait ends.
 */
#include "ui/home_menu.h"

#include "async/spawn.h"
#include "tools/bookmark_page.h"
#include "tools/desktop_site_toggle.h"
#include "tools/find_in_page.h"
#include "tools/reader_mode.h"
#include "tools/save_pdf.h"
#include "tools/translate_page.h"
#include "ui/list_page.h"
#include "ui/main_menu.h"
#include "ui/settings_page.h"
#include "ui/sheet.h"

namespace quillfern {

HomeMenu::HomeMenu(BrowserHome& home, HomeMenuServices services)
    : _home(home), _state(home.state()), _services(std::move(services)) {
    // The handlers capture this; the destructor disconnects both, so no later request reaches a
    // destroyed menu.
    _menuRequested = _home.menuRequested.connect([this] { start(menu(), "showing the menu"); });
    _bookmarkRequested = _home.bookmarkRequested.connect(
        [this] { bookmark(_state, _services.clock, _services.random); });
}

HomeMenu::~HomeMenu() {
    _menuRequested.disconnect();
    _bookmarkRequested.disconnect();
}

void HomeMenu::start(Task<void> task, const char* what) {
    spawn(std::move(task), what);
}

Task<void> HomeMenu::menu() {
    Sheet sheet(_home.layers(), MainMenu::geometry());
    sheet.add_css_class("main-menu-sheet");
    // The close callback refers to the sheet on this frame, which exists only while this coroutine
    // waits in run().
    MainMenu content(_state, menuActions(), [&sheet] { sheet.close(); });
    sheet.setContent(content);
    co_await sheet.run();
}

MainMenu::Actions HomeMenu::menuActions() {
    return MainMenu::Actions{
        .profile =
            [this] {
                // An empty profile function means there is no profile page yet; the entry then
                // does nothing.
                if (_services.profile) {
                    start(_services.profile(), "showing the profile page");
                }
            },
        .newPrivateTab = [this] { _state.newTab(true); },
        .bookmark = [this] { bookmark(_state, _services.clock, _services.random); },
        .bookmarks =
            [this] {
                start(listPage(_state.t("ui_bookmarks"), liveBookmarks(_state.bookmarks), true),
                      "showing the bookmarks");
            },
        .history =
            [this] {
                start(listPage(_state.t("ui_history"), _state.history, true),
                      "showing the history");
            },
        .downloads =
            [this] {
                start(listPage(_state.t("ui_downloads"), _state.downloads),
                      "showing the downloads");
            },
        .reader = [this] { start(reader(_state, _home.notices()), "reader mode"); },
        .translate = [this] { start(translate(_state, _home.dialogs()), "translating the page"); },
        .findInPage = [this] { startFind(); },
        .savePdf =
            [this] {
                start(savePdf(_state, SavePdfServices{.notices = _home.notices(),
                                                      .documents = _services.documents,
                                                      .clock = _services.clock}),
                      "saving the page as PDF");
            },
        .toggleDesktopSite =
            [this] { start(toggleDesktopSite(_state), "switching desktop and mobile site"); },
        .share = [this] { share(); },
        .settings = [this] { start(settings(), "showing the settings"); },
    };
}

Task<void> HomeMenu::settings() {
    SettingsPage page(_state);
    // Named first: see the co_await rule in async/task.h.
    std::string title = _state.t("ui_settings");
    // The page lives on this frame and is shown until push completes, when the user leaves it.
    co_await _home.pages().push(std::move(title), page);
}

Task<void> HomeMenu::listPage(std::string title, EntryList entries, bool withIcons) {
    PageStack& pages = _home.pages();
    ListPage page(
        std::move(entries), withIcons ? _home.siteIcons() : nullptr,
        [this](std::string_view key) { return _state.t(key); },
        ListPage::Actions{
            .open =
                [this, &pages](std::string url) {
                    // The list page is closed before navigation starts, as ListPage's open action
                    // requires.
                    pages.closeTop();
                    start(_state.navigate(std::move(url)), "opening a listed page");
                },
            .close = [&pages] { pages.closeTop(); },
            .fileMissing = [this] { _home.notices().notice(_state.t("ui_failed")); },
        });
    // The page and the pages reference captured by its actions stay valid only while this await
    // lasts.
    co_await pages.push(std::move(title), page);
}

void HomeMenu::startFind() {
    start(findInPage(_state, _home.dialogs()), "finding in the page");
}

void HomeMenu::share() {
    const std::string& url = _state.tab().url;
    // An empty address is the start page, which has nothing to share.
    if (url.empty()) {
        return;
    }
    // Assigning a new popover destroys the previous one, if any, before this share runs.
    _share = std::make_unique<SharePopover>(_home, shareAnchor(_home), url,
                                            [this](std::string_view key) { return _state.t(key); });
    // Nobody waits for it: the menu reports nothing about sharing.
    start(_share->run(), "sharing the page's address");
}

}  // namespace quillfern
