// The main menu, the settings page and the list pages in a real window on the test display.

#include "ui/home_menu.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "async/spawn.h"
#include "platform/xdg_documents.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "ui/list_page.h"
#include "ui/main_menu.h"
#include "ui/settings_page.h"
#include "ui_fixture.h"

namespace quillfern {
namespace {

class HomeMenuTest : public test::UiFixture {
  protected:
    void open(int width, int height = 640) {
        showWindow(width, height);
        menu = std::make_unique<HomeMenu>(
            *home, HomeMenuServices{.documents = documents, .clock = clock, .random = random});
    }
    void TearDown() override {
        menu.reset();
        UiFixture::TearDown();
    }

    // Opens the menu from the toolbar's button and gives its content once it is on screen.
    MainMenu& openMenu() {
        home->menuRequested.emit();
        EXPECT_TRUE(settle([&] { return top<MainMenu>() != nullptr; }));
        drain();
        return *top<MainMenu>();
    }
    // The first W in the window's top layer, or null.
    template <typename W>
    W* top() {
        Gtk::Widget* layer = home->layers().top();
        if (layer == nullptr) {
            return nullptr;
        }
        auto found = find<W>(*layer);
        return found.empty() ? nullptr : found.front();
    }
    static std::vector<std::string> labels(Gtk::Widget& root) {
        std::vector<std::string> texts;
        for (auto* label : find<Gtk::Label>(root)) {
            if (!label->has_css_class("material-icon")) {
                texts.push_back(label->get_text());
            }
        }
        return texts;
    }

    test::TempDir folder;
    XdgDocuments documents{folder.path()};
    std::unique_ptr<HomeMenu> menu;
};

TEST_F(HomeMenuTest, ListsTheEntriesInOrder) {
    open(900);
    MainMenu& content = openMenu();
    EXPECT_EQ(labels(content),
              (std::vector<std::string>{"T:ui_personal_center", "T:ui_new_private_tab",
                                        "T:ui_add_bookmark", "T:ui_bookmarks", "T:ui_history",
                                        "T:ui_downloads", "T:ui_reader_mode", "T:ui_translate_page",
                                        "T:ui_find_in_page", "T:ui_save_pdf", "T:ui_desktop_site",
                                        "T:ui_share", "T:ui_settings"}));
    EXPECT_EQ(find<Gtk::Separator>(content).size(), 2U);
}

TEST_F(HomeMenuTest, IsNarrowFromSevenHundredAndCutAtSeventyFourPercent) {
    const struct {
        int width;
        int height;
        int menuWidth;
    } cases[] = {{700, 900, 460}, {699, 900, 699}, {1200, 300, 460}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        open(c.width, c.height);
        MainMenu& content = openMenu();
        Gtk::Widget* panel = content.get_parent();
        ASSERT_TRUE(settle([&] { return panel->get_width() == c.menuWidth; }))
            << panel->get_width();
        int limit = static_cast<int>(home->get_height() * MainMenu::kHeightShare);
        EXPECT_LE(panel->get_height(), limit + 1);
        // Only the short window cuts the menu; its rows scroll.
        EXPECT_EQ(panel->get_height() >= limit - 1, c.height == 300) << home->get_height();
        home->layers().remove(*home->layers().top());
        drain();
    }
}

TEST_F(HomeMenuTest, AnEntryClosesTheMenuBeforeItActs) {
    open(900);
    state->update([&] {
        state->tab().url = "https://example.com/";
        state->webController = controller;
    });
    MainMenu& content = openMenu();
    content.rows().at(10)->activate();  // the desktop/mobile toggle
    ASSERT_TRUE(settle([&] { return controller->reloads == 1; }));
    EXPECT_TRUE(home->ownPageOnTop());
    EXPECT_TRUE(state->desktopSite);
    EXPECT_EQ(controller->contentModes, std::vector<ContentMode>{ContentMode::desktop});
    EXPECT_EQ(labels(openMenu()).at(10), "T:ui_mobile_site");
}

TEST_F(HomeMenuTest, SettingsChangesApplyAtOnceAndFollowTheLanguage) {
    std::vector<ThemeMode> modes;
    state->setEnvironment(HomeEnvironment{
        .t =
            [this](std::string_view key) {
                return state->environment().language + ":" + std::string(key);
            },
        .language = "en",
        .languages = {"de", "en", "ja"},
        .setMode = [&](ThemeMode mode) { modes.push_back(mode); },
        .setLocale =
            [this](std::string language) {
                auto environment = state->environment();
                environment.language = std::move(language);
                state->update([&] { state->setEnvironment(std::move(environment)); });
            },
    });
    open(900);
    openMenu().rows().at(12)->activate();
    ASSERT_TRUE(settle([&] { return top<SettingsPage>() != nullptr; }));
    SettingsPage& page = *top<SettingsPage>();
    EXPECT_TRUE(page.adBlockSwitch().get_active());
    EXPECT_EQ(page.searchEngineList().get_selected(), 0U);
    EXPECT_EQ(page.languageList().get_selected(), 1U);
    EXPECT_EQ(page.aboutSubtitle().get_text(), "en:app_name · 2.2.0");

    page.adBlockSwitch().set_active(false);
    page.searchEngineList().set_selected(1);
    page.themeButton(ThemeMode::dark).set_active(true);
    EXPECT_FALSE(state->adBlock);
    EXPECT_EQ(state->searchEngine, "Bing");
    EXPECT_EQ(modes, std::vector<ThemeMode>{ThemeMode::dark});

    page.languageList().set_selected(2);
    ASSERT_TRUE(settle([&] { return page.aboutSubtitle().get_text() == "ja:app_name · 2.2.0"; }));
    EXPECT_EQ(page.languageList().get_selected(), 2U);
    EXPECT_FALSE(page.adBlockSwitch().get_active());
    EXPECT_EQ(page.searchEngineList().get_selected(), 1U);
}

TEST_F(HomeMenuTest, TheSharePopoverSpeaksTheWindowsLanguage) {
    std::ifstream file(std::filesystem::path(QUILLFERN_SOURCE_DIR) / "assets" /
                       "localizations.json");
    std::stringstream text;
    text << file.rdbuf();
    const auto catalogue = nlohmann::json::parse(text.str());
    open(900);
    state->update([&] { state->tab().url = "https://example.com/"; });
    for (std::string language : {"de", "ja"}) {
        const auto& texts = catalogue.at(language);
        state->setEnvironment(HomeEnvironment{
            .t = [&texts](std::string_view key) { return texts.value(std::string(key), ""); },
            .language = language});
        menu->share();
        ASSERT_TRUE(settle([&] { return menu->sharePopover()->get_mapped(); }));
        EXPECT_EQ(
            labels(*menu->sharePopover()),
            (std::vector<std::string>{texts.at("ui_share_copy"), texts.at("ui_share_send_by_email"),
                                      texts.at("ui_share_open_with")}))
            << language;
        menu->sharePopover()->popdown();
        drain();
    }
}

TEST_F(HomeMenuTest, ListRowsOpenTheirAddressOrReportAMissingFile) {
    open(900);
    auto file = folder.path() / "there.txt";
    std::ofstream(file) << "x";
    state->downloads = {
        Entry{{"name", "gone.zip"},
              {"url", "https://a/gone.zip"},
              {"path", (folder.path() / "gone.zip").string()}},
        Entry{{"name", "there.txt"}, {"url", "https://a/there.txt"}, {"path", file.string()}}};
    state->history = {Entry{{"title", "Page"}, {"url", "https://example.com/page"}}};

    spawn(menu->listPage("Downloads", state->downloads));
    ASSERT_TRUE(settle([&] { return top<ListPage>() != nullptr; }));
    ListPage& downloads = *top<ListPage>();
    EXPECT_EQ(labels(downloads), (std::vector<std::string>{"gone.zip", "https://a/gone.zip",
                                                           "there.txt", "https://a/there.txt"}));
    downloads.list().get_row_at_index(1)->activate();
    ASSERT_TRUE(settle([&] { return downloads.sharePopover() != nullptr; }));
    EXPECT_EQ(downloads.sharePopover()->choices().size(), 3U);
    downloads.sharePopover()->popdown();
    home->pages().closeTop();
    drain();

    spawn(menu->listPage("History", state->history));
    ASSERT_TRUE(settle([&] { return top<ListPage>() != nullptr; }));
    top<ListPage>()->list().get_row_at_index(0)->activate();
    ASSERT_TRUE(settle([&] { return home->ownPageOnTop(); }));
    EXPECT_EQ(state->tab().url, "https://example.com/page");

    spawn(menu->listPage("Empty", {}));
    ASSERT_TRUE(settle([&] { return top<ListPage>() != nullptr; }));
    EXPECT_EQ(top<ListPage>()->list().get_row_at_index(0), nullptr);
    EXPECT_TRUE(labels(*top<ListPage>()).empty());
}

}  // namespace
}  // namespace quillfern
