/*
 * Checks where the link on the loopback site's link page opens under real clicks from XPointer: a
 * tab behind, a tab in front, the same tab, or nothing at all. Each case opens the page in a new
 * tab through openLinkPage and records the tab count, the next tab id and the site's count of
 * /other.html requests. Only then does it click and wait on the main loop with iterateUntil. Tabs
 * are never closed, so they pile up in the fixture's state across the cases of a test.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/run_task.h"
#include "web_page_fixture.h"
#include "x_pointer.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;

// X button numbers, as XPointer::click takes them.
constexpr unsigned kPrimary = 1;
constexpr unsigned kMiddle = 2;
constexpr unsigned kSecondary = 3;

// The browser window on the loopback site; the page /new-tabs.html is one link that fills the
// page, clicked with the real pointer.
class LinksTest : public test::WebPageFixture {
  protected:
    // Opens the link page in a new tab (private or not) with `fragment` saying what the link
    // does, and gives that tab's id.
    std::int64_t openLinkPage(bool isPrivate, const std::string& fragment) {
        state.newTab(isPrivate);
        open("/new-tabs.html" + fragment);
        // Read after open, from the current tab.
        return state.tab().id;
    }

    void click(unsigned button, const std::vector<unsigned long>& keys = {}) {
        // Clicks the middle of the current view's widget while `keys` are held.
        pointer.click(pageHost().currentView()->widget(), button, keys);
    }

    const BrowserTab& lastTab() const { return state.tabList().tabs().back(); }
    std::string urlOfTab(std::int64_t id) const {
        for (const BrowserTab& tab : state.tabList().tabs()) {
            if (tab.id == id) {
                return tab.url;
            }
        }
        // Empty when no tab has `id`.
        return "";
    }

    test::XPointer pointer;
};

TEST_F(LinksTest, ButtonsKeysAndTargetsOpenTabsBehindOrInFrontThatKeepTheOpenersPrivacy) {
    // An empty store taken over, as at a first start, so that the tabs get stored.
    test::runTask(state.restore());
    const struct {
        const char* name;
        std::string fragment;
        unsigned button;
        std::vector<unsigned long> keys;
        bool inFront;
    } cases[] = {
        {"a middle click", "", kMiddle, {}, false},
        {"Ctrl+click", "", kPrimary, {GDK_KEY_Control_L}, false},
        {"Ctrl+Shift+click", "", kPrimary, {GDK_KEY_Control_L, GDK_KEY_Shift_L}, true},
        {"a click on a target=_blank link", "#blank", kPrimary, {}, true},
        {"a middle click on a target=_blank link", "#blank", kMiddle, {}, false},
        {"a click that calls window.open", "#open", kPrimary, {}, true},
    };
    for (bool isPrivate : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (isPrivate ? " in a private tab" : ""));
            std::int64_t opener = openLinkPage(isPrivate, c.fragment);
            const std::string openerUrl = state.tab().url;
            std::size_t tabsBefore = state.tabList().tabs().size();
            // Read before the click: the tab the click opens must take exactly this id.
            std::int64_t newId = state.tabList().nextTabId();
            // Counted before the click, so a tab opened behind can be shown to have loaded
            // nothing.
            int loadsBefore = site.requestCount("/other.html");

            click(c.button, c.keys);
            // Waits up to 60 seconds for exactly one tab more than before.
            ASSERT_TRUE(test::iterateUntil(
                [&] { return state.tabList().tabs().size() == tabsBefore + 1; }, 60s));
            EXPECT_EQ(lastTab().id, newId) << "at the end, with the next id";
            EXPECT_EQ(lastTab().url, site.url("/other.html"));
            EXPECT_EQ(lastTab().isPrivate, isPrivate);
            EXPECT_EQ(urlOfTab(opener), openerUrl) << "the opener stays";

            if (c.inFront) {
                EXPECT_EQ(state.tab().id, newId);
            } else {
                // Behind: the opener stays current and the address bar still shows the opener's
                // address.
                EXPECT_EQ(state.tab().id, opener);
                EXPECT_EQ(state.address.text(), openerUrl);
                EXPECT_EQ(site.requestCount("/other.html"), loadsBefore)
                    << "a tab behind loads nothing until it is shown";
                // Showing the tab behind starts its load, which the wait below and the count of
                // loadsBefore + 1 check.
                state.selectTab(newId);
            }
            ASSERT_TRUE(test::iterateUntil(
                [&] { return state.tab().title == "Other Page" && !state.loading; }, 60s));
            EXPECT_EQ(site.requestCount("/other.html"), loadsBefore + 1);
            EXPECT_EQ(state.tab().isPrivate, isPrivate);
        }
    }
    // Stored like every other tab: all the normal ones, none of the private ones.
    test::runTask(state.persist());
    // A missing "tabs" value parses as JSON null, whose size is 0.
    auto stored = nlohmann::json::parse(preferences.getString("tabs").value_or("null"));
    std::size_t normal = 0;
    for (const BrowserTab& tab : state.tabList().tabs()) {
        normal += tab.isPrivate ? 0 : 1;
    }
    // Both loops' normal openers and normal new tabs count here, along with any tab there was
    // before them.
    EXPECT_EQ(stored.size(), normal);
}

TEST_F(LinksTest, APlainClickStaysInItsTab) {
    std::int64_t opener = openLinkPage(false, "");
    std::size_t tabs = state.tabList().tabs().size();
    click(kPrimary);
    ASSERT_TRUE(test::iterateUntil(
        [&] { return state.tab().title == "Other Page" && !state.loading; }, 60s));
    EXPECT_EQ(state.tab().id, opener);
    EXPECT_EQ(state.tabList().tabs().size(), tabs);
}

TEST_F(LinksTest, APageOpeningWindowsOnItsOwnOpensNothing) {
    // One more than now, for the tab that openLinkPage makes.
    std::size_t tabs = state.tabList().tabs().size() + 1;
    openLinkPage(false, "#script");
    // The page says when it has tried both; the tab's title may have been taken before.
    std::string said;
    ASSERT_TRUE(test::iterateUntil(
        [&] {
            // The result comes JSON-encoded, hence the quotes in the compared strings; a failed
            // evaluation gives "".
            said = evaluate("document.title").value_or("");
            return said.starts_with("\"tried:");
        },
        60s));
    EXPECT_EQ(said, "\"tried: true true\"") << "window.open gave the page no window";
    EXPECT_EQ(state.tabList().tabs().size(), tabs);
    // Neither attempt fetched the page it tried to open.
    EXPECT_EQ(site.requestCount("/titled.html"), 0);
}

TEST_F(LinksTest, TheContextMenuOpensTheLinkInANewTabInsteadOfAWindow) {
    for (bool isPrivate : {false, true}) {
        SCOPED_TRACE(isPrivate ? "private" : "normal");
        std::int64_t opener = openLinkPage(isPrivate, "");
        std::size_t tabsBefore = state.tabList().tabs().size();
        struct Seen {
            int menus = 0;
            int newWindowEntries = 0;
            GAction* newTabEntry = nullptr;
        } seen;
        // Runs after the browser's own handler; takes the menu's place on screen.
        gulong handler =
            g_signal_connect(pageHost().currentView()->engine(), "context-menu",
                             G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu,
                                            WebKitHitTestResult*, gpointer data) -> gboolean {
                                 // The lambda captures nothing, so unary + makes it a plain
                                 // function pointer for G_CALLBACK; it reaches `seen` through
                                 // `data`.
                                 auto* seen = static_cast<Seen*>(data);
                                 ++seen->menus;
                                 for (GList* item = webkit_context_menu_get_items(menu);
                                      item != nullptr; item = item->next) {
                                     auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
                                     // Counts entries that would open a new window; the test
                                     // expects none.
                                     if (webkit_context_menu_item_get_stock_action(entry) ==
                                         WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW) {
                                         ++seen->newWindowEntries;
                                     }
                                     GAction* action = webkit_context_menu_item_get_gaction(entry);
                                     if (action != nullptr && g_str_equal(g_action_get_name(action),
                                                                          "open-link-in-new-tab")) {
                                         seen->newTabEntry = action;
                                         // Activating the action here opens the link just as
                                         // picking the entry would.
                                         g_action_activate(action, nullptr);
                                     }
                                 }
                                 // TRUE keeps the menu from being shown.
                                 return TRUE;
                             }),
                             &seen);
        click(kSecondary);
        ASSERT_TRUE(test::iterateUntil([&] { return seen.menus == 1; }, 60s));
        // Disconnected inside the loop, because the handler holds the address of this round's
        // `seen`.
        g_signal_handler_disconnect(pageHost().currentView()->engine(), handler);
        EXPECT_EQ(seen.newWindowEntries, 0);
        ASSERT_NE(seen.newTabEntry, nullptr);

        // Checked without waiting any longer, once the handler has run.
        ASSERT_EQ(state.tabList().tabs().size(), tabsBefore + 1);
        EXPECT_EQ(state.tab().id, opener) << "behind, like a middle click";
        EXPECT_EQ(lastTab().url, site.url("/other.html"));
        EXPECT_EQ(lastTab().isPrivate, isPrivate);
    }
}

}  // namespace
}  // namespace quillfern
