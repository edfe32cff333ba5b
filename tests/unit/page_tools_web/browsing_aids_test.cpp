// Suggestions under the address field, load progress, zoom per site and the web inspector, in
// the wired window on the loopback site.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "async/spawn.h"
#include "core/zoom_levels.h"
#include "support/run_task.h"
#include "ui/site_icon.h"
#include "ui/tab_panel.h"
#include "ui/view_controls.h"
#include "web_page_fixture.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using test::controllerNamed;
using test::iterateUntil;
using test::runTask;
using Kind = AddressSuggestion::Kind;

// Given as the keycode of the inspector presses, so the shortcut is matched by the key's place
// even when the layout gives that key another symbol.
constexpr guint kKeycodeI = 31;

// Emits key-pressed straight on one controller and returns whether its handler took the key. No
// key-released follows. The keycode is 0 unless a test needs it.
bool press(GtkEventController* controller, guint keyval, GdkModifierType modifiers,
           guint keycode = 0) {
    gboolean handled = FALSE;
    g_signal_emit_by_name(controller, "key-pressed", keyval, keycode, modifiers, &handled);
    return handled != FALSE;
}

// Returns "" when the widget's accessible label equals `label`, otherwise GTK's message.
std::string accessibleLabelError(Gtk::Widget& widget, const std::string& label) {
    char* error = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()),
                                                     GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str());
    // The returned string belongs to the caller, so it is copied and then freed with g_free.
    std::string text = error != nullptr ? error : "";
    g_free(error);
    return text;
}

// Builds ViewControls over the window, page host and preferences, and destroys them before the
// base fixture tears the window down.
class BrowsingAidsTest : public test::WebPageFixture {
  protected:
    void SetUp() override {
        WebPageFixture::SetUp();
        restartControls();
    }
    void TearDown() override {
        controls.reset();
        WebPageFixture::TearDown();
    }

    // What a new start of the browser builds over the same profile store.
    void restartControls() {
        // The old controls go before the new ones are made, while preferences are kept, so zoom
        // levels stored earlier must be read back from them.
        controls.reset();
        controls = std::make_unique<ViewControls>(*home, pageHost(), preferences);
    }

    AddressBar& bar() { return home->toolbar().addressBar(); }
    SuggestionPopover& suggestions() { return home->toolbar().suggestions(); }
    GtkEventController* suggestionKeys() {
        return controllerNamed(bar().entry(), "suggestion-keys");
    }
    GtkEventController* pageKeys() { return controllerNamed(*_windowOf(), "page-keys"); }
    Gtk::Widget* _windowOf() { return dynamic_cast<Gtk::Widget*>(home->get_root()); }

    // set_text replaces the whole text, and the change opens the suggestion list as typing would.
    void type(const std::string& text) {
        bar().entry().grab_focus();
        bar().entry().set_text(text);
    }
    // Read from the engine rather than from the controls, so the checks see the level the page
    // really has.
    double zoomOfPage() {
        return webkit_web_view_get_zoom_level(pageHost().currentView()->engine());
    }
    // "none" means no zoom_levels value was ever stored, while "{}" means the stored map was
    // emptied.
    std::string storedZoom() { return preferences.getString("zoom_levels").value_or("none"); }

    std::unique_ptr<ViewControls> controls;
};

TEST_F(BrowsingAidsTest, SuggestionRowsKeysAndReturn) {
    open("/find.html");
    // The find tab's id is kept so later steps can tell a tab switch from a load in the new
    // current tab.
    const auto findTab = state.tab().id;
    state.newTab();
    // The deleted bookmark must not be offered, and the history entry for find.html is expected
    // only as a tab row, not again as a history row.
    state.bookmarks = {
        Entry{{"title", "A bookmarked page"}, {"url", site.url("/titled.html")}},
        Entry{{"title", "Deleted"}, {"url", site.url("/gone.html")}, {"deleted", "true"}},
    };
    state.history = {
        Entry{{"title", "Other Page"}, {"url", site.url("/other.html")}},
        Entry{{"title", "Find"}, {"url", site.url("/find.html")}},
    };
    state.update([] {});

    type("127.0.0.1");
    ASSERT_TRUE(suggestions().get_visible());
    std::vector<std::pair<Kind, std::string>> rows;
    for (const auto& row : suggestions().rows()) {
        rows.emplace_back(row.kind, row.url);
    }
    // Expected order: the typed address with an https scheme, then open tabs, bookmarks and
    // history.
    const std::vector<std::pair<Kind, std::string>> expected = {
        {Kind::address, "https://127.0.0.1"},
        {Kind::tab, site.url("/find.html")},
        {Kind::bookmark, site.url("/titled.html")},
        {Kind::history, site.url("/other.html")},
    };
    EXPECT_EQ(rows, expected);
    // The first row starts selected.
    EXPECT_EQ(suggestions().selected(), 0);
    EXPECT_EQ(accessibleLabelError(*suggestions().list().get_row_at_index(0),
                                   "T:ui_open_address: 127.0.0.1"),
              "");
    EXPECT_EQ(accessibleLabelError(*suggestions().list().get_row_at_index(2),
                                   "T:ui_bookmark: A bookmarked page, " + site.url("/titled.html")),
              "");

    // Up and Down move and wrap; Escape closes the list and keeps the text.
    ASSERT_NE(suggestionKeys(), nullptr);
    // Selection trace over four rows: 0, Down to 1, Down to 2, Up to 1, Up to 0, and Up again
    // wraps to the last row, 3.
    EXPECT_TRUE(press(suggestionKeys(), GDK_KEY_Down, GdkModifierType(0)));
    EXPECT_TRUE(press(suggestionKeys(), GDK_KEY_Down, GdkModifierType(0)));
    EXPECT_EQ(suggestions().selected(), 2);
    EXPECT_TRUE(press(suggestionKeys(), GDK_KEY_Up, GdkModifierType(0)));
    EXPECT_EQ(suggestions().selected(), 1);
    EXPECT_TRUE(press(suggestionKeys(), GDK_KEY_Up, GdkModifierType(0)));
    EXPECT_TRUE(press(suggestionKeys(), GDK_KEY_Up, GdkModifierType(0)));
    EXPECT_EQ(suggestions().selected(), 3);
    EXPECT_TRUE(press(suggestionKeys(), GDK_KEY_Escape, GdkModifierType(0)));
    EXPECT_FALSE(suggestions().get_visible());
    EXPECT_EQ(bar().entry().get_text(), "127.0.0.1");
    EXPECT_EQ(state.address.text(), "127.0.0.1");
    // With the list closed, the suggestion controller must let arrow keys through to the field.
    EXPECT_FALSE(press(suggestionKeys(), GDK_KEY_Down, GdkModifierType(0)))
        << "a closed list leaves the keys to the field";

    // Return on the bookmark row opens the bookmark in the current tab.
    type("bookmarked");
    ASSERT_EQ(suggestions().rows().size(), 2u);
    // "bookmarked" gives two rows. Down selects row 1, the bookmark, and Return loads it in the
    // current tab, which is the new tab and not the find tab.
    press(suggestionKeys(), GDK_KEY_Down, GdkModifierType(0));
    EXPECT_TRUE(press(suggestionKeys(), GDK_KEY_Return, GdkModifierType(0)));
    EXPECT_FALSE(suggestions().get_visible());
    waitForLoad();
    EXPECT_EQ(state.tab().url, site.url("/titled.html"));
    EXPECT_NE(state.tab().id, findTab);

    // A click on a tab row switches to that tab instead of opening its page again.
    type("find");
    ASSERT_GE(suggestions().rows().size(), 2u);
    EXPECT_EQ(suggestions().rows()[1].kind, Kind::tab);
    // Activating a tab row makes that tab current, and the tab count staying at 2 shows no tab was
    // opened.
    suggestions().list().get_row_at_index(1)->activate();
    EXPECT_EQ(state.tab().id, findTab);
    EXPECT_EQ(state.tabList().tabs().size(), 2u);
}

TEST_F(BrowsingAidsTest, FirstRowOpensWhatReturnWouldAndAPrivateTabShowsTheSameList) {
    state.history = {Entry{{"title", "Other Page"}, {"url", site.url("/other.html")}}};
    state.update([] {});
    type("other page");
    std::vector<AddressSuggestion> normal = suggestions().rows();
    ASSERT_EQ(normal.size(), 2u);
    EXPECT_EQ(normal[0].kind, Kind::search);
    // The first row's url is what state.resolve makes of the text, the same target Return would
    // open.
    EXPECT_EQ(normal[0].url, state.resolve("other page"));
    EXPECT_EQ(accessibleLabelError(*suggestions().list().get_row_at_index(0),
                                   "T:ui_search_with_google: other page"),
              "");

    state.newTab(true);
    type("other page");
    // The private tab must list exactly the same rows, and showing them adds nothing to history.
    EXPECT_EQ(suggestions().rows(), normal);
    EXPECT_EQ(state.history.size(), 1u);

    type(site.url("/other.html"));
    EXPECT_TRUE(press(suggestionKeys(), GDK_KEY_Return, GdkModifierType(0)));
    waitForLoad();
    EXPECT_EQ(state.tab().url, site.url("/other.html"));
}

TEST_F(BrowsingAidsTest, LoadProgressShowsWhileThePageLoadsAndGoesWhenItEndsStopsOrFails) {
    EXPECT_EQ(bar().entry().get_progress_fraction(), 0.0);
    // The delay keeps the page loading long enough to observe a fraction strictly between 0 and 1.
    site.slowDelay = 1500ms;
    runTask(state.navigate(site.url("/slow")));
    ASSERT_TRUE(iterateUntil([&] { return bar().entry().get_progress_fraction() > 0.0; }, 30s));
    EXPECT_LT(bar().entry().get_progress_fraction(), 1.0);
    waitForLoad();
    EXPECT_EQ(bar().entry().get_progress_fraction(), 0.0);

    // Stopping a load ends the bar.
    state.newTab();
    runTask(state.navigate(site.url("/stall")));
    ASSERT_TRUE(iterateUntil([&] { return bar().entry().get_progress_fraction() > 0.0; }, 30s));
    ASSERT_TRUE(iterateUntil([&] { return site.requestCount("/stall") == 1; }, 30s));
    // Stopping must return the fraction to 0, the resting value checked at the start.
    runTask(state.webController->stopLoading());
    EXPECT_TRUE(iterateUntil([&] { return bar().entry().get_progress_fraction() == 0.0; }, 30s));

    // A load that fails ends the bar as well.
    state.newTab();
    // A load to a closed port can end quickly, so the largest fraction seen is recorded to prove
    // progress showed at all before it cleared.
    double shown = 0;
    auto watch = bar().entry().property_progress_fraction().signal_changed().connect(
        [&] { shown = std::max(shown, bar().entry().get_progress_fraction()); });
    runTask(state.navigate(test::closedPortUrl()));
    waitForLoad();
    watch.disconnect();
    EXPECT_GT(shown, 0.0);
    EXPECT_EQ(bar().entry().get_progress_fraction(), 0.0);
}

TEST_F(BrowsingAidsTest, ZoomIsKeptPerSiteAcrossARestartButNotForPrivateTabs) {
    open("/titled.html");
    ASSERT_NE(pageKeys(), nullptr);
    EXPECT_FALSE(bar().zoomIndicator().get_visible());
    EXPECT_TRUE(
        press(pageKeys(), GDK_KEY_plus, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
    EXPECT_TRUE(press(pageKeys(), GDK_KEY_equal, GDK_CONTROL_MASK));
    EXPECT_DOUBLE_EQ(zoomOfPage(), 1.2);
    EXPECT_TRUE(bar().zoomIndicator().get_visible());
    EXPECT_EQ(bar().zoomIndicator().get_label(), "120 %");
    EXPECT_EQ(accessibleLabelError(bar().zoomIndicator(), "T:ui_reset_zoom (120 %)"), "");
    EXPECT_EQ(storedZoom(), R"({"127.0.0.1":1.2})");
    // Without Ctrl the key is left to typing, so the controller must not take it.
    EXPECT_FALSE(press(pageKeys(), GDK_KEY_plus, GdkModifierType(0))) << "plain plus is typing";

    // Another page of the site, after a restart, opens at the site's level.
    restartControls();
    state.newTab();
    open("/other.html");
    // After the restart the level comes back from preferences for any page of the same host.
    EXPECT_DOUBLE_EQ(zoomOfPage(), 1.2);
    EXPECT_EQ(bar().zoomIndicator().get_label(), "120 %");

    // A private tab starts at the site's level; what it sets stays in memory, for private
    // tabs only, and is gone after a restart.
    state.newTab(true);
    open("/titled.html");
    // Two Ctrl+minus steps bring the private tab back to 1.0, yet the stored map still holds 1.2.
    // A second private tab uses the in-memory 1.0, a normal tab still uses 1.2, and after a
    // restart a private tab is back at 1.2.
    EXPECT_DOUBLE_EQ(zoomOfPage(), 1.2);
    press(pageKeys(), GDK_KEY_minus, GDK_CONTROL_MASK);
    press(pageKeys(), GDK_KEY_minus, GDK_CONTROL_MASK);
    EXPECT_DOUBLE_EQ(zoomOfPage(), 1.0);
    EXPECT_FALSE(bar().zoomIndicator().get_visible());
    EXPECT_EQ(storedZoom(), R"({"127.0.0.1":1.2})");
    state.newTab(true);
    open("/other.html");
    EXPECT_DOUBLE_EQ(zoomOfPage(), 1.0);
    state.newTab();
    open("/other.html");
    EXPECT_DOUBLE_EQ(zoomOfPage(), 1.2);
    restartControls();
    state.newTab(true);
    open("/titled.html");
    EXPECT_DOUBLE_EQ(zoomOfPage(), 1.2);

    // The indicator resets the site to 100 %, and so does Ctrl+0.
    state.newTab();
    open("/titled.html");
    EXPECT_DOUBLE_EQ(zoomOfPage(), 1.2);
    // Resetting through the indicator removes the site from the stored map, leaving "{}".
    bar().zoomIndicator().activate();
    // A button clicks once its pressed look has shown.
    EXPECT_TRUE(iterateUntil([&] { return zoomOfPage() == 1.0; }, 30s));
    EXPECT_FALSE(bar().zoomIndicator().get_visible());
    EXPECT_EQ(storedZoom(), "{}");
    press(pageKeys(), GDK_KEY_KP_Add, GDK_CONTROL_MASK);
    // Ctrl+keypad-plus steps up again, and Ctrl+0 returns straight to 1.0.
    EXPECT_TRUE(press(pageKeys(), GDK_KEY_0, GDK_CONTROL_MASK));
    EXPECT_DOUBLE_EQ(zoomOfPage(), 1.0);
}

// Two sites on the loopback address, which the engine runs in web processes of their own, so
// that going from one to the other swaps the page's process.
TEST_F(BrowsingAidsTest, EachSiteShowsItsOwnLevelWhateverTheOrderOfVisitsBackAndForward) {
    // The same port under a numeric host and under a name counts as two sites, each with its own
    // level.
    const std::string numeric = site.url("/titled.html");
    const std::string named = "http://localhost:" + std::to_string(site.port()) + "/other.html";
    // The zoom the page itself lives at: how many of its CSS pixels the view's width holds.
    auto pageZoom = [&] {
        double innerWidth = std::stod(evaluate("innerWidth").value_or("0"));
        GtkWidget* view = pageHost().currentView()->widget();
        return innerWidth > 0 ? gtk_widget_get_width(view) / innerWidth : 0.0;
    };
    // loadFinished is hooked on every view created after this point, so loads in views made by
    // later navigations are counted too.
    int finishedLoads = 0;
    pageHost().viewCreated.connect([&](WebView& view, const BrowserTab&) {
        view.loadFinished.connect([&](auto) { ++finishedLoads; });
    });
    // Runs `step`, waits for the load it makes, then checks the level shown and the page's.
    auto expectLevel = [&](const std::function<void()>& step, const std::string& url,
                           double level) {
        int before = finishedLoads;
        step();
        // The url alone is not enough, since back, forward and reload can leave it as it was. A
        // new finished load and an end to loading are also required.
        ASSERT_TRUE(iterateUntil(
            [&] { return finishedLoads > before && state.tab().url == url && !state.loading; },
            60s))
            << url;
        EXPECT_DOUBLE_EQ(controls->zoom().level(), level) << url;
        // The indicator shows exactly when the level differs from 1.0.
        EXPECT_EQ(bar().zoomIndicator().get_visible(), level != 1.0) << url;
        // The layout follows a new level shortly after it is set; it must get there.
        EXPECT_TRUE(iterateUntil([&] { return std::abs(pageZoom() - level) < 0.03; }, 10s))
            << url << ": the page lives at " << pageZoom() << ", not " << level;
    };
    open("/titled.html");
    // Only the numeric site is raised to 1.2, so in every order below the named site must stay at
    // 1.0.
    press(pageKeys(), GDK_KEY_plus, GDK_CONTROL_MASK);
    press(pageKeys(), GDK_KEY_plus, GDK_CONTROL_MASK);
    ASSERT_DOUBLE_EQ(controls->zoom().level(), 1.2);

    const struct {
        const char* name;
        std::string first;
        double firstLevel;
        std::string second;
        double secondLevel;
    } orders[] = {
        {"the zoomed site first", numeric, 1.2, named, 1.0},
        {"the other site first", named, 1.0, numeric, 1.2},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        state.newTab();
        // Reads state.webController at each call, so every step uses whatever controller the state
        // holds at that moment.
        auto controller = [&] { return state.webController; };
        expectLevel([&] { runTask(state.navigate(order.first)); }, order.first, order.firstLevel);
        expectLevel([&] { runTask(state.navigate(order.second)); }, order.second,
                    order.secondLevel);
        expectLevel([&] { runTask(controller()->goBack()); }, order.first, order.firstLevel);
        expectLevel([&] { runTask(controller()->goForward()); }, order.second, order.secondLevel);
        expectLevel([&] { runTask(controller()->reload()); }, order.second, order.secondLevel);
    }
}

TEST_F(BrowsingAidsTest, WebInspectorOpensWithF12AndCtrlShiftIInAnyLayout) {
    open("/titled.html");
    WebKitSettings* settings = webkit_web_view_get_settings(pageHost().currentView()->engine());
    // The developer extras must be on for the context menu to offer Inspect Element.
    EXPECT_TRUE(webkit_settings_get_enable_developer_extras(settings))
        << "the page's context menu offers Inspect Element only with the developer extras";
    // Cyrillic "Ш" is on the key of I.
    EXPECT_TRUE(press(pageKeys(), GDK_KEY_Cyrillic_SHA,
                      GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), kKeycodeI));
    EXPECT_TRUE(iterateUntil([&] { return controls->inspector().shown(); }, 30s));
    // The same keys close it again.
    EXPECT_TRUE(press(pageKeys(), GDK_KEY_I, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK),
                      kKeycodeI));
    EXPECT_TRUE(iterateUntil([&] { return !controls->inspector().shown(); }, 30s));
}

TEST_F(BrowsingAidsTest, NoPageKeyActsUnderASheetThenF12OpensAndClosesTheInspector) {
    open("/titled.html");
    Gtk::Label cover("a sheet");
    home->layers().push(cover, {});
    ASSERT_FALSE(home->ownPageOnTop());
    // While a sheet covers the page, neither F12 nor Ctrl+plus may be taken, and the zoom and
    // inspector stay unchanged.
    EXPECT_FALSE(press(pageKeys(), GDK_KEY_F12, GdkModifierType(0)));
    EXPECT_FALSE(press(pageKeys(), GDK_KEY_plus, GDK_CONTROL_MASK));
    EXPECT_DOUBLE_EQ(zoomOfPage(), 1.0);
    EXPECT_FALSE(controls->inspector().shown());
    home->layers().remove(cover);
    ASSERT_TRUE(home->ownPageOnTop());
    EXPECT_TRUE(press(pageKeys(), GDK_KEY_F12, GdkModifierType(0)));
    EXPECT_TRUE(iterateUntil([&] { return controls->inspector().shown(); }, 30s));
    // F12 twice: open, then closed.
    EXPECT_TRUE(press(pageKeys(), GDK_KEY_F12, GdkModifierType(0)));
    EXPECT_TRUE(iterateUntil([&] { return !controls->inspector().shown(); }, 30s));
    EXPECT_TRUE(press(pageKeys(), GDK_KEY_F12, GdkModifierType(0)));
    EXPECT_TRUE(iterateUntil([&] { return controls->inspector().shown(); }, 30s));
}

// Every widget of type W under `root`, in tree order.
template <typename W>
void collect(Gtk::Widget& root, std::vector<W*>& found) {
    // dynamic_cast also matches subclasses of W. The node is added before its children, depth
    // first.
    if (auto* widget = dynamic_cast<W*>(&root)) {
        found.push_back(widget);
    }
    for (auto* child = root.get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
        collect(*child, found);
    }
}

// Throws instead of returning a dangling reference when the tab has no chip, so the test fails
// cleanly.
const TabChip& chipOf(BrowserHome& home, std::int64_t tabId) {
    for (const auto& chip : home.tabStrip().chips()) {
        if (chip->tabId() == tabId) {
            return *chip;
        }
    }
    throw std::runtime_error("no chip for the tab");
}

TEST_F(BrowsingAidsTest, APagesIconShowsInItsTabTheTabPanelSuggestionsAndHistory) {
    // The site has no icon for this page: the globe.
    open("/titled.html");
    const auto plainTab = state.tab().id;
    // A normal tab always has a site icon widget, which shows the globe when the page has no icon.
    ASSERT_NE(chipOf(*home, plainTab).siteIcon(), nullptr);
    state.newTab();
    open("/icon.html");
    const auto iconTab = state.tab().id;
    ASSERT_TRUE(
        iterateUntil([&] { return chipOf(*home, iconTab).siteIcon()->showsSiteIcon(); }, 30s))
        << "the page's icon in its tab";
    const std::string iconPage = site.url("/icon.html");
    // The favicon database of the fixture's own network session, where normal pages keep their
    // icons.
    WebKitFaviconDatabase* database = webkit_website_data_manager_get_favicon_database(
        webkit_network_session_get_website_data_manager(session()));
    char* stored = webkit_favicon_database_get_favicon_uri(database, iconPage.c_str());
    EXPECT_STREQ(stored, site.url("/icon.png").c_str()) << "kept in the profile's icon database";
    g_free(stored);

    // A private tab shows its shield and leaves nothing in the profile's icon database.
    state.newTab(true);
    open("/icon.html?private");
    const auto privateTab = state.tab().id;
    // A private tab's chip has no site icon widget at all, since it shows the shield instead.
    EXPECT_EQ(chipOf(*home, privateTab).siteIcon(), nullptr);
    char* privateIcon =
        webkit_favicon_database_get_favicon_uri(database, site.url("/icon.html?private").c_str());
    // The private page's icon must not be recorded, so the lookup returns null.
    EXPECT_EQ(privateIcon, nullptr);
    g_free(privateIcon);

    // The suggestions: the tab rows and the history rows of the site's pages. The titled page
    // has no icon of its own and shows the site's, found for another of its pages.
    state.newTab();
    // "page" matches the open tabs and the history rows, and every icon in the list must
    // eventually show a site icon.
    type("page");
    std::vector<SiteIcon*> icons;
    collect(suggestions().list(), icons);
    ASSERT_FALSE(icons.empty());
    EXPECT_TRUE(iterateUntil(
        [&] {
            return std::all_of(icons.begin(), icons.end(),
                               [](SiteIcon* icon) { return icon->showsSiteIcon(); });
        },
        10s));
    bar().entry().set_text("");

    // The tab panel: normal tabs with their sites' icons, the private one without.
    spawn(home->tabPanel(), "showing the tab panel");
    // The panel shows icons for three tabs: the plain page, the icon page and the blank tab, while
    // the private tab adds none. Index 1 is the icon page and index 2 the blank tab.
    std::vector<SiteIcon*> panelIcons;
    ASSERT_TRUE(iterateUntil(
        [&] {
            panelIcons.clear();
            collect(*home->layers().top(), panelIcons);
            return panelIcons.size() == 3;
        },
        10s));
    EXPECT_TRUE(iterateUntil([&] { return panelIcons[1]->showsSiteIcon(); }, 10s));
    EXPECT_FALSE(panelIcons[2]->showsSiteIcon()) << "a blank tab shows the globe";
    std::vector<TabPanel*> panels;
    collect(*home->layers().top(), panels);
    ASSERT_EQ(panels.size(), 1u);
    // Activating the icon page's row switches to that tab, and the panel goes away.
    panels.front()->list().get_row_at_index(1)->activate();
    EXPECT_TRUE(iterateUntil([&] { return home->ownPageOnTop(); }, 10s));

    // The history page: both pages of the site with its icon. The downloads page has none.
    ASSERT_EQ(state.history.size(), 2u);
    // History holds the titled page and the icon page, and neither private page was added. Both
    // rows must show the site's icon.
    spawn(menu->listPage("History", state.history, true), "showing the history");
    std::vector<SiteIcon*> rowIcons;
    ASSERT_TRUE(iterateUntil(
        [&] {
            rowIcons.clear();
            collect(*home->layers().top(), rowIcons);
            return rowIcons.size() == 2 &&
                   std::all_of(rowIcons.begin(), rowIcons.end(),
                               [](SiteIcon* icon) { return icon->showsSiteIcon(); });
        },
        10s));
    home->pages().closeTop();
    ASSERT_TRUE(iterateUntil([&] { return home->ownPageOnTop(); }, 10s));
    // A download whose url has a known icon still gets no icon in the downloads list.
    state.downloads = {Entry{{"url", iconPage}, {"path", "/tmp/file.txt"}}};
    spawn(menu->listPage("Downloads", state.downloads), "showing the downloads");
    ASSERT_TRUE(iterateUntil([&] { return !home->ownPageOnTop(); }, 10s));
    rowIcons.clear();
    collect(*home->layers().top(), rowIcons);
    EXPECT_TRUE(rowIcons.empty());
    home->pages().closeTop();
}

}  // namespace
}  // namespace quillfern
