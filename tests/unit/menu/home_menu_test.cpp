// The main menu, the settings page and the list pages in a real window on the test display.

#include "ui/home_menu.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "async/spawn.h"
#include "platform/xdg_documents.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "ui/list_entry_row.h"
#include "ui/list_page.h"
#include "ui/main_menu.h"
#include "ui/settings_page.h"
#include "ui/site_icon.h"
#include "ui_fixture.h"

namespace quillfern {
namespace {

// Shows a real window and builds a HomeMenu on it, with a temporary documents folder; tests reach
// the menu, the settings page and the list pages through the window's top layer.
class HomeMenuTest : public test::UiFixture {
  protected:
    void open(int width, int height = 640) {
        showWindow(width, height);
        // Each call replaces the previous menu, as the loop over window sizes needs.
        menu = std::make_unique<HomeMenu>(
            *home, HomeMenuServices{.documents = documents, .clock = clock, .random = random});
    }
    void TearDown() override {
        // The menu goes first, before the fixture tears down the window it was built on.
        menu.reset();
        UiFixture::TearDown();
    }

    // Opens the menu from the toolbar's button and gives its content once it is on screen.
    MainMenu& openMenu() {
        home->menuRequested.emit();
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(settle([&] { return top<MainMenu>() != nullptr; }));
        drain();
        return *top<MainMenu>();
    }
    // The first W in the window's top layer, or null.
    template <typename W>
    W* top() {
        Gtk::Widget* layer = home->layers().top();
        // Null when nothing is layered on top of the window.
        if (layer == nullptr) {
            return nullptr;
        }
        auto found = find<W>(*layer);
        return found.empty() ? nullptr : found.front();
    }
    static std::vector<std::string> labels(Gtk::Widget& root) {
        std::vector<std::string> texts;
        for (auto* label : find<Gtk::Label>(root)) {
            // Icon glyphs are labels too; leaving them out keeps only the texts.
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
    // Two separators split the thirteen entries into groups.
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
        // The cast rounds down, hence the one pixel of leeway on each side below.
        int limit = static_cast<int>(home->get_height() * MainMenu::kHeightShare);
        EXPECT_LE(panel->get_height(), limit + 1);
        // Only the short window cuts the menu; its rows scroll.
        EXPECT_EQ(panel->get_height() >= limit - 1, c.height == 300) << home->get_height();
        // Removing the menu's layer lets the next case's openMenu find its own menu.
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
    // Row 10 is the desktop/mobile toggle.
    content.rows().at(10)->activate();  // the desktop/mobile toggle
    ASSERT_TRUE(settle([&] { return controller->reloads == 1; }));
    EXPECT_TRUE(home->ownPageOnTop());
    EXPECT_TRUE(state->desktopSite);
    EXPECT_EQ(controller->contentModes, std::vector<ContentMode>{ContentMode::desktop});
    // Reopened, the same row now offers the mobile site.
    EXPECT_EQ(labels(openMenu()).at(10), "T:ui_mobile_site");
}

TEST_F(HomeMenuTest, SettingsChangesApplyAtOnceAndFollowTheLanguage) {
    std::vector<ThemeMode> modes;
    state->setEnvironment(HomeEnvironment{
        .t =
            [this](std::string_view key) {
                // Each text becomes "language:key", so a language change shows in every text the
                // page shows.
                return state->environment().language + ":" + std::string(key);
            },
        .language = "en",
        .languages = {"de", "en", "ja"},
        .setMode = [&](ThemeMode mode) { modes.push_back(mode); },
        .setLocale =
            [this](std::string language) {
                auto environment = state->environment();
                environment.language = std::move(language);
                // The locale change swaps the whole environment inside update, as the page would
                // see a real one.
                state->update([&] { state->setEnvironment(std::move(environment)); });
            },
    });
    open(900);
    openMenu().rows().at(12)->activate();
    ASSERT_TRUE(settle([&] { return top<SettingsPage>() != nullptr; }));
    SettingsPage& page = *top<SettingsPage>();
    EXPECT_TRUE(page.adBlockSwitch().get_active());
    EXPECT_EQ(page.searchEngineList().get_selected(), 0U);
    // Index 1 is "en" in {"de", "en", "ja"}.
    EXPECT_EQ(page.languageList().get_selected(), 1U);
    EXPECT_EQ(page.aboutSubtitle().get_text(), "en:app_name · 2.2.0");

    // Each setter acts at once, so the checks below need no settle.
    page.adBlockSwitch().set_active(false);
    page.searchEngineList().set_selected(1);
    page.themeButton(ThemeMode::dark).set_active(true);
    EXPECT_FALSE(state->adBlock);
    EXPECT_EQ(state->searchEngine, "Bing");
    EXPECT_EQ(modes, std::vector<ThemeMode>{ThemeMode::dark});

    // Index 2 is "ja"; the checks after it show that the switch and the engine choice outlast the
    // language change.
    page.languageList().set_selected(2);
    ASSERT_TRUE(settle([&] { return page.aboutSubtitle().get_text() == "ja:app_name · 2.2.0"; }));
    EXPECT_EQ(page.languageList().get_selected(), 2U);
    EXPECT_FALSE(page.adBlockSwitch().get_active());
    EXPECT_EQ(page.searchEngineList().get_selected(), 1U);
}

TEST_F(HomeMenuTest, TheSharePopoverSpeaksTheWindowsLanguage) {
    // The real catalogue from the source tree, so the popover's texts are checked against shipped
    // translations.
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
        // Closed before the next language, so that the next settle waits for a freshly shown
        // popover.
        menu->sharePopover()->popdown();
        drain();
    }
}

TEST_F(HomeMenuTest, ListRowsOpenTheirAddressOrReportAMissingFile) {
    open(900);
    auto file = folder.path() / "there.txt";
    // Only there.txt exists; the path of gone.zip points at no file.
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
    EXPECT_EQ(downloads.rowCount(), 2U);
    // Rows fill in after the page appears: two labels, name and address, for each of the two
    // entries.
    ASSERT_TRUE(settle([&] { return labels(downloads).size() == 4; }));
    EXPECT_EQ(labels(downloads), (std::vector<std::string>{"gone.zip", "https://a/gone.zip",
                                                           "there.txt", "https://a/there.txt"}));
    // Row 1 is the file that exists, so activating it offers three choices in a share popover.
    downloads.activateRow(1);
    ASSERT_TRUE(settle([&] { return downloads.sharePopover() != nullptr; }));
    EXPECT_EQ(downloads.sharePopover()->choices().size(), 3U);
    downloads.sharePopover()->popdown();
    // Closes the downloads page before the history page is opened.
    home->pages().closeTop();
    drain();

    spawn(menu->listPage("History", state->history));
    ASSERT_TRUE(settle([&] { return top<ListPage>() != nullptr; }));
    top<ListPage>()->activateRow(0);
    // A history row closes the page and loads its address in the current tab.
    ASSERT_TRUE(settle([&] { return home->ownPageOnTop(); }));
    EXPECT_EQ(state->tab().url, "https://example.com/page");

    // An empty list gives a page with no rows and no labels.
    spawn(menu->listPage("Empty", {}));
    ASSERT_TRUE(settle([&] { return top<ListPage>() != nullptr; }));
    EXPECT_EQ(top<ListPage>()->rowCount(), 0U);
    drain();
    EXPECT_TRUE(labels(*top<ListPage>()).empty());
}

// A profile at the limits keeps 100,000 bookmarks; the page must open on them and reach each.
TEST_F(HomeMenuTest, ALongListMakesOnlyTheRowsInViewAndReachesItsLastRow) {
    // Without an icon database every web row shows the globe.
    SiteIcons icons(nullptr);
    // Set before open, so the menu's pages are built with these icons.
    siteIcons = &icons;
    open(900);
    constexpr std::size_t kEntries = 100'000;
    EntryList entries;
    entries.reserve(kEntries);
    for (std::size_t i = 0; i < kEntries; ++i) {
        std::string number = std::to_string(i);
        // Even entries have an address and odd ones none, so an odd row's second label is empty
        // and its icon hidden.
        if (i % 2 == 0) {
            entries.push_back(
                Entry{{"title", "Page " + number}, {"url", "https://example.com/" + number}});
        } else {
            entries.push_back(Entry{{"title", "Page " + number}});
        }
    }

    spawn(menu->listPage("Bookmarks", entries, true));
    ASSERT_TRUE(settle([&] { return top<ListPage>() != nullptr; }));
    ListPage& page = *top<ListPage>();
    EXPECT_EQ(page.rowCount(), kEntries);
    ASSERT_TRUE(settle([&] { return !labels(page).empty(); }));
    std::vector<std::string> shown = labels(page);
    // Row 1 has no address, so its second label is empty.
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 4),
              (std::vector<std::string>{"Page 0", "https://example.com/0", "Page 1", ""}));
    // The view keeps a few hundred rows around what it shows, however long the list.
    EXPECT_LT(find<ListEntryRow>(page).size(), 1000U) << "rows are made for the view only";

    // Every row made is named after its texts and leads with an icon exactly when it has an
    // address; rows are reused while scrolling, so this holds at the end of the list too.
    auto checkRows = [&] {
        for (ListEntryRow* row : find<ListEntryRow>(page)) {
            std::vector<std::string> texts = labels(*row);
            ASSERT_EQ(texts.size(), 2U);
            std::string name = texts[1].empty() ? texts[0] : texts[0] + ", " + texts[1];
            // Gives null on a match, or else a newly allocated message that must be freed with
            // g_free.
            char* error =
                gtk_test_accessible_check_property(GTK_ACCESSIBLE(row->get_parent()->gobj()),
                                                   GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str());
            EXPECT_EQ(error, nullptr) << error;
            g_free(error);
            std::vector<SiteIcon*> icons = find<SiteIcon>(*row);
            ASSERT_EQ(icons.size(), 1U);
            EXPECT_EQ(icons.front()->get_visible(), !texts[1].empty()) << texts[0];
        }
    };
    checkRows();

    // One jump to the end, as a click in the scrollbar's trough makes once the page is laid out.
    Glib::RefPtr<Gtk::Adjustment> scroll =
        find<Gtk::ScrolledWindow>(page).front()->get_vadjustment();
    // Waits until layout has made the content taller than the view, so that a jump has room to
    // scroll.
    ASSERT_TRUE(settle([&] { return scroll->get_upper() > scroll->get_page_size(); }));
    drain();
    // The adjustment clamps the value to upper minus page size, which is the end of the list.
    scroll->set_value(scroll->get_upper());
    ASSERT_TRUE(settle([&] {
        std::vector<std::string> texts = labels(page);
        return std::find(texts.begin(), texts.end(), "Page 99999") != texts.end();
    })) << scroll->get_value()
        << " of " << scroll->get_upper();
    EXPECT_LT(find<ListEntryRow>(page).size(), 1000U);
    checkRows();

    // kEntries - 2 is 99998, an even entry, so it has an address to open.
    page.activateRow(kEntries - 2);
    ASSERT_TRUE(settle([&] { return home->ownPageOnTop(); }));
    EXPECT_EQ(state->tab().url, "https://example.com/99998");
}

}  // namespace
}  // namespace quillfern
