// The window's shortcuts under real key presses (XTest on the test display of its own): quick
// presses after a sheet was used or with the focus on a chip that goes away, a keyboard
// layout without Latin letters, and the usual keys of a browser beside the five.

#include <gdk/gdkkeysyms.h>

#include <algorithm>

#include "platform/xdg_documents.h"
#include "support/temp_dir.h"
#include "ui/home_menu.h"
#include "ui/main_menu.h"
#include "ui_fixture.h"
#include "x_keyboard.h"

namespace quillfern {
namespace {

struct ShortcutCase {
    const char* name;
    std::vector<unsigned long> keys;
};

const ShortcutCase kShortcuts[] = {
    {"Ctrl+T", {GDK_KEY_Control_L, GDK_KEY_t}},
    {"Ctrl+Shift+T", {GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_t}},
    {"Ctrl+W", {GDK_KEY_Control_L, GDK_KEY_w}},
    {"Ctrl+R", {GDK_KEY_Control_L, GDK_KEY_r}},
    {"Ctrl+F", {GDK_KEY_Control_L, GDK_KEY_f}},
};

class KeyboardTest : public test::UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        ASSERT_TRUE(test::XKeyboard::setLayouts("us"));
        showWindow(900);
        home->registerKeyboardHandler();
        menu = std::make_unique<HomeMenu>(
            *home, HomeMenuServices{.documents = documents, .clock = clock, .random = random});
        home->findRequested.connect([this] { ++finds; });
        keyboard.focus(window->get_surface()->gobj());
        ASSERT_TRUE(settle([&] { return window->is_active(); }));
    }
    void TearDown() override {
        menu.reset();
        UiFixture::TearDown();
    }

    // Gives the window at least eight tabs, the current one showing a page.
    void prepareTabs() {
        while (state->tabList().tabs().size() < 8) {
            state->newTab(false);
        }
        state->update([&] {
            state->tab().url = "https://example.com/";
            state->webController = controller;
        });
    }

    // Opens the main menu and uses its bookmark entry, which closes the sheet and acts.
    void useMenuEntry() {
        home->menuRequested.emit();
        ASSERT_TRUE(settle([&] { return !home->ownPageOnTop(); }));
        drain();
        auto menus = find<MainMenu>(*home->layers().top());
        ASSERT_EQ(menus.size(), 1U);
        click(*menus.front()->rows().at(2));
        ASSERT_TRUE(settle([&] { return home->ownPageOnTop(); }));
        drain();
    }

    // Types `text` into the toolbar's address field key by key, as a user does, until the
    // suggestion list has opened under it.
    void typeIntoAddressField(const std::string& text) {
        auto& entry = home->toolbar().addressBar().entry();
        ASSERT_TRUE(entry.grab_focus());
        for (char letter : text) {
            keyboard.chord({static_cast<unsigned long>(letter)});
        }
        keyboard.flush();
        ASSERT_TRUE(settle([&] {
            return entry.get_text().raw() == text && home->toolbar().suggestions().get_mapped();
        }));
    }

    // What each shortcut changes, as one number.
    long long effects(const std::string& name) const {
        if (name == "Ctrl+T") {
            return static_cast<long long>(state->tabList().tabs().size());
        }
        if (name == "Ctrl+Shift+T") {
            long long privateTabs = 0;
            for (const auto& tab : state->tabList().tabs()) {
                privateTabs += tab.isPrivate ? 1 : 0;
            }
            return privateTabs;
        }
        if (name == "Ctrl+W") {
            return -static_cast<long long>(state->tabList().tabs().size());
        }
        if (name == "Ctrl+R") {
            return controller->reloads;
        }
        return finds;
    }

    // Presses `keys` `times` times, as fast as the display takes them, then gives the window
    // time to act on all of them (and on any it should not have acted on).
    long long pressQuickly(const std::string& name, const std::vector<unsigned long>& keys,
                           int times) {
        long long before = effects(name);
        for (int i = 0; i < times; ++i) {
            keyboard.chord(keys);
        }
        keyboard.flush();
        settle([&] { return effects(name) - before >= times; });
        drainFor(std::chrono::milliseconds(200));
        return effects(name) - before;
    }
    static void drainFor(std::chrono::milliseconds time) {
        test::iterateUntil([] { return false; }, time);
    }

    test::TempDir folder;
    XdgDocuments documents{folder.path()};
    std::unique_ptr<HomeMenu> menu;
    test::XKeyboard keyboard;
    int finds = 0;
};

TEST_F(KeyboardTest, SixQuickPressesAllAct) {
    // What was used just before: the focus is where a user leaves it.
    const std::pair<const char*, std::function<void()>> situations[] = {
        {"after a menu entry", [this] { useMenuEntry(); }},
        {"with the focus on the current tab's chip",
         [this] {
             for (auto& chip : home->tabStrip().chips()) {
                 if (chip->tabId() == state->tab().id) {
                     chip->selectButton().grab_focus();
                 }
             }
         }},
        // The suggestion list is open under the field: it belongs to the field and covers
        // nothing.
        {"after typing into the address field", [this] { typeIntoAddressField("quill"); }},
    };
    for (const auto& [situation, prepare] : situations) {
        for (const auto& shortcut : kShortcuts) {
            SCOPED_TRACE(std::string(shortcut.name) + " " + situation);
            prepareTabs();
            prepare();
            EXPECT_EQ(pressQuickly(shortcut.name, shortcut.keys, 6), 6);
        }
    }
}

TEST_F(KeyboardTest, ACyrillicLayoutUsesTheLatinLetterOfTheSameKey) {
    ASSERT_TRUE(test::XKeyboard::setLayouts("us,ru"));
    keyboard.lockGroup(1);
    drainFor(std::chrono::milliseconds(200));
    for (const auto& shortcut : kShortcuts) {
        prepareTabs();
        EXPECT_EQ(pressQuickly(shortcut.name, shortcut.keys, 1), 1) << shortcut.name;
    }
    // The same key without Ctrl types the layout's own letter: the shortcuts leave it alone.
    EXPECT_EQ(pressQuickly("Ctrl+T", {GDK_KEY_t}, 1), 0);
    keyboard.lockGroup(0);
}

// Each usual key once, as a user's hand gives it, under a Latin, a Cyrillic and a French layout
// (whose digits need Shift). The page (a stand-in here) has the focus, the second of four tabs
// is current and loading.
TEST_F(KeyboardTest, TheUsualKeysActWhateverTheLayout) {
    struct UsualKey {
        const char* name;
        std::vector<unsigned long> keys;
        // The current tab's position after the key, and what the page was asked to do.
        int current = 1;
        int reloads = 0;
        int uncachedReloads = 0;
        int backs = 0;
        int forwards = 0;
        int stops = 0;
        std::size_t bookmarks = 0;
        bool addressFocused = false;
    };
    const UsualKey keys[] = {
        {.name = "Ctrl+Tab", .keys = {GDK_KEY_Control_L, GDK_KEY_Tab}, .current = 2},
        {.name = "Ctrl+Shift+Tab",
         .keys = {GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_Tab},
         .current = 0},
        {.name = "Ctrl+Page Down", .keys = {GDK_KEY_Control_L, GDK_KEY_Page_Down}, .current = 2},
        {.name = "Ctrl+Page Up", .keys = {GDK_KEY_Control_L, GDK_KEY_Page_Up}, .current = 0},
        {.name = "Ctrl+1", .keys = {GDK_KEY_Control_L, GDK_KEY_1}, .current = 0},
        {.name = "Ctrl+9", .keys = {GDK_KEY_Control_L, GDK_KEY_9}, .current = 3},
        {.name = "Alt+Left", .keys = {GDK_KEY_Alt_L, GDK_KEY_Left}, .backs = 1},
        {.name = "Alt+Right", .keys = {GDK_KEY_Alt_L, GDK_KEY_Right}, .forwards = 1},
        {.name = "F5", .keys = {GDK_KEY_F5}, .reloads = 1},
        {.name = "Shift+F5", .keys = {GDK_KEY_Shift_L, GDK_KEY_F5}, .uncachedReloads = 1},
        {.name = "Ctrl+Shift+R",
         .keys = {GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_r},
         .uncachedReloads = 1},
        {.name = "Escape", .keys = {GDK_KEY_Escape}, .stops = 1},
        {.name = "Ctrl+D", .keys = {GDK_KEY_Control_L, GDK_KEY_d}, .bookmarks = 1},
        {.name = "Alt+D", .keys = {GDK_KEY_Alt_L, GDK_KEY_d}, .addressFocused = true},
        {.name = "F6", .keys = {GDK_KEY_F6}, .addressFocused = true},
    };
    // A selectable label takes the focus as a web view does.
    webView.set_selectable(true);
    for (const char* layout : {"us", "us,ru", "fr"}) {
        ASSERT_TRUE(test::XKeyboard::setLayouts(layout));
        keyboard.lockGroup(std::string(layout) == "us,ru" ? 1 : 0);
        drainFor(std::chrono::milliseconds(200));
        for (const auto& key : keys) {
            SCOPED_TRACE(std::string(key.name) + " on " + layout);
            controller = std::make_shared<test::FakeWebController>();
            controller->backPossible = true;
            controller->forwardPossible = true;
            state->bookmarks.clear();
            while (state->tabList().tabs().size() > 1) {
                state->closeTab(state->tabList().tabs().back().id);
            }
            for (int i = 0; i < 3; ++i) {
                state->newTab(false);
            }
            state->selectTab(state->tabList().tabs().at(1).id);
            state->update([&] {
                state->tab().url = "https://example.com/" + std::string(key.name);
                state->webController = controller;
                state->loading = true;
            });
            drain();
            ASSERT_TRUE(webView.grab_focus());
            keyboard.chord(key.keys);
            keyboard.flush();
            // Back and forward ask the page first, which takes the busy window's main loop
            // another turn or more.
            test::iterateUntil(
                [&] {
                    return controller->backs >= key.backs && controller->forwards >= key.forwards;
                },
                std::chrono::seconds(5));
            drainFor(std::chrono::milliseconds(150));
            const auto& tabs = state->tabList().tabs();
            const auto current = std::find_if(tabs.begin(), tabs.end(), [&](const auto& tab) {
                return tab.id == state->tab().id;
            });
            EXPECT_EQ(current - tabs.begin(), key.current);
            EXPECT_EQ(controller->reloads, key.reloads);
            EXPECT_EQ(controller->uncachedReloads, key.uncachedReloads);
            EXPECT_EQ(controller->backs, key.backs);
            EXPECT_EQ(controller->forwards, key.forwards);
            EXPECT_EQ(controller->stops, key.stops);
            EXPECT_EQ(state->bookmarks.size(), key.bookmarks);
            EXPECT_EQ(state->address.focused(), key.addressFocused);
            state->address.setFocused(false);
        }
    }
    keyboard.lockGroup(0);
    ASSERT_TRUE(test::XKeyboard::setLayouts("us"));
}

}  // namespace
}  // namespace quillfern
