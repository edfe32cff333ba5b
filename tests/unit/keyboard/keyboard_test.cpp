// The window's shortcuts under real key presses (XTest on the test display of its own): quick
// presses after a sheet was used or with the focus on a chip that goes away, and a keyboard
// layout without Latin letters.

#include <gdk/gdkkeysyms.h>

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

}  // namespace
}  // namespace quillfern
