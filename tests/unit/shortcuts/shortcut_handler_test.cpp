/*
 * Tests ShortcutHandler, which turns key events into tab, reload, address-focus and find actions
 * on a BrowserHomeState. It also tests PressedKeys, which tells a first press from a held key, and
 * shortcutLetter, which maps a key in any layout to its Latin letter. ShortcutWindow builds a test
 * window with two tabs and a fake web controller. It gives the handler actions whose frame
 * callbacks wait in a queue until drawFrame runs them. press() sends one event, waits until the
 * fake controller has answered every call, and gathers the window's state into an Outcome that is
 * compared field by field.
 */
#include "core/shortcut_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "core/shortcut_letter.h"
#include "support/fake_web_controller.h"
#include "support/run_task.h"
#include "unit/core/home_fixture.h"

namespace quillfern::test {
namespace {

// A key-down event with the command modifier, and Shift only when asked.
KeyEvent command(char32_t key, bool shift = false) {
    return KeyEvent{.kind = KeyEventKind::down, .key = key, .command = true, .shift = shift};
}

KeyEvent withKind(KeyEvent event, KeyEventKind kind) {
    event.kind = kind;
    return event;
}

// What a key press left behind in the window.
struct Outcome {
    // The defaults describe a window that a key left untouched: tabs 1 and 2, tab 1 current,
    // nothing reloaded, queued or searched.
    bool handled = false;
    std::vector<std::int64_t> tabIds = {1, 2};
    std::int64_t current = 1;
    bool currentPrivate = false;
    int reloads = 0;
    std::size_t framesAwaited = 0;
    int finds = 0;

    // Comparing every field at once makes a case fail on any side effect it did not expect.
    bool operator==(const Outcome&) const = default;
};

// Lets gtest print an Outcome when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << "handled " << o.handled << ", tabs [ ";
    for (auto id : o.tabIds) {
        out << id << ' ';
    }
    return out << "], current " << o.current << (o.currentPrivate ? " private" : "") << ", reloads "
               << o.reloads << ", frames " << o.framesAwaited << ", finds " << o.finds;
}

// A window with a page in tab 1, shown through a web view, and a blank tab 2 after it; tab 1
// is current. The window's frames are drawn only when the test says so.
struct ShortcutWindow {
    ShortcutWindow() {
        state.newTab();
        // newTab makes the new tab 2 current, so tab 1 is selected again to be the page the
        // shortcuts act on.
        state.selectTab(1);
        state.update([&] {
            state.tab().url = "https://a.example/";
            state.webController = controller;
        });
    }

    // The handler's answer is taken first. The fake controller's calls are then let finish, so
    // that reloads are counted before the window is read.
    Outcome press(const KeyEvent& event) {
        Outcome outcome{.handled = handler->handleShortcut(event)};
        EXPECT_TRUE(iterateUntil([&] { return controller->answeredEverything(); }));
        outcome.tabIds.clear();
        for (const auto& tab : state.tabList().tabs()) {
            outcome.tabIds.push_back(tab.id);
        }
        outcome.current = state.tab().id;
        outcome.currentPrivate = state.tab().isPrivate;
        outcome.reloads = controller->reloads;
        outcome.framesAwaited = frames.size();
        outcome.finds = finds;
        return outcome;
    }

    // The queue is emptied before the callbacks run, so a callback that queues another waits for
    // the next frame.
    void drawFrame() {
        for (auto& then : std::exchange(frames, {})) {
            then();
        }
    }

    MemoryPreferenceStore store;
    TestWindow window{store};
    BrowserHomeState& state = window.state;
    std::shared_ptr<FakeWebController> controller = std::make_shared<FakeWebController>();
    bool ownPageOnTop = true;
    std::vector<std::function<void()>> frames;
    int finds = 0;
    // Declared last, the handler is built after the state and the controller and destroyed before
    // them. Its ownPageOnTop reads the flag when called, so a test may change the flag after
    // construction.
    std::unique_ptr<ShortcutHandler> handler = std::make_unique<ShortcutHandler>(
        state, ShortcutActions{
                   .ownPageOnTop = [this] { return ownPageOnTop; },
                   .afterNextFrame =
                       [this](std::function<void()> then) { frames.push_back(std::move(then)); },
                   .findInPage = [this] { ++finds; },
               });
};

// Ctrl+W and Ctrl+Shift+W both close tab 1 and leave tab 2 current, and Ctrl+Shift+T opens a
// private tab. Ctrl+L only queues a frame. Held or released keys, keys without command, keys with
// no character and any key while another sheet or page is on top go unhandled and change nothing.
TEST(ShortcutHandler, KeysActOnlyAsCommandShortcutsOnTheWindowsOwnPage) {
    struct Case {
        const char* name;
        KeyEvent event;
        bool pageOnTop;
        Outcome expected;
    };
    const Case cases[] = {
        {"Ctrl+T", command(U't'), true, {.handled = true, .tabIds = {1, 2, 3}, .current = 3}},
        {"Ctrl+Shift+T",
         command(U't', true),
         true,
         {.handled = true, .tabIds = {1, 2, 3}, .current = 3, .currentPrivate = true}},
        {"Ctrl+W", command(U'w'), true, {.handled = true, .tabIds = {2}, .current = 2}},
        {"Ctrl+Shift+W", command(U'w', true), true, {.handled = true, .tabIds = {2}, .current = 2}},
        {"Ctrl+R", command(U'r'), true, {.handled = true, .reloads = 1}},
        {"Ctrl+L", command(U'l'), true, {.handled = true, .framesAwaited = 1}},
        {"Ctrl+F", command(U'f'), true, {.handled = true, .finds = 1}},
        {"T", KeyEvent{.key = U't'}, true, {}},
        {"Shift+T", KeyEvent{.key = U't', .shift = true}, true, {}},
        {"W, R, L, F", KeyEvent{.key = U'w'}, true, {}},
        {"Ctrl+T held", withKind(command(U't'), KeyEventKind::repeat), true, {}},
        {"Ctrl+T released", withKind(command(U't'), KeyEventKind::up), true, {}},
        {"Ctrl+X", command(U'x'), true, {}},
        {"Ctrl with a key that gives no character", command(0), true, {}},
        {"Ctrl+T under a sheet or page", command(U't'), false, {}},
        {"Ctrl+W under a sheet or page", command(U'w'), false, {}},
        {"Ctrl+R under a sheet or page", command(U'r'), false, {}},
        {"Ctrl+L under a sheet or page", command(U'l'), false, {}},
    };
    // Every case gets a new window, so tabs opened or closed by one case do not reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortcutWindow window;
        window.ownPageOnTop = c.pageOnTop;
        EXPECT_EQ(window.press(c.event), c.expected);
    }
    // R, L and F without the command modifier also leave everything as it was.
    for (char32_t key : {U'r', U'l', U'f'}) {
        ShortcutWindow window;
        EXPECT_EQ(window.press(KeyEvent{.key = key}), Outcome{}) << static_cast<char>(key);
    }
}

// Tab 2 has no web controller, yet Ctrl+R is still reported as handled, with no reload.
TEST(ShortcutHandler, ReloadOnABlankTabIsConsumedAndDoesNothing) {
    ShortcutWindow window;
    window.state.selectTab(2);
    ASSERT_EQ(window.state.webController, nullptr);
    EXPECT_EQ(window.press(command(U'r')), (Outcome{.handled = true, .current = 2}));
}

// Ctrl+L only queues a frame callback; the focus request and the focus itself come when that frame
// is drawn.
TEST(ShortcutHandler, AddressFieldTakesTheFocusOnlyOnceTheNextFrameIsDrawn) {
    ShortcutWindow window;
    int requests = 0;
    window.state.address.focusRequested.connect([&] { ++requests; });
    ASSERT_TRUE(window.handler->handleShortcut(command(U'l')));
    EXPECT_EQ(requests, 0);
    EXPECT_FALSE(window.state.address.focused());
    window.drawFrame();
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(window.state.address.focused());

    // The window is gone by the time the frame is drawn: nothing happens.
    ASSERT_TRUE(window.handler->handleShortcut(command(U'l')));
    // With the handler destroyed, the queued callback does nothing when it runs.
    window.handler.reset();
    window.drawFrame();
    EXPECT_EQ(requests, 1);
}

// PressedKeys reports the first press of a key code as down and further presses of that code as
// repeats until it is released or cleared. The two constants are just two distinct key codes.
TEST(ShortcutHandler, HoldingCtrlTOpensOneTab) {
    ShortcutWindow window;
    PressedKeys keys;
    constexpr std::uint32_t kT = 28;
    constexpr std::uint32_t kW = 25;
    auto press = [&](std::uint32_t code, char32_t key) {
        return window.handler->handleShortcut(withKind(command(key), keys.press(code)));
    };
    EXPECT_TRUE(press(kT, U't'));
    // Repeats are not handled, so holding the keys leaves a single new tab.
    EXPECT_FALSE(press(kT, U't'));
    EXPECT_FALSE(press(kT, U't'));
    EXPECT_EQ(window.state.tabList().tabs().size(), 3u);
    // Another key pressed while T is still held is a press of its own.
    EXPECT_TRUE(press(kW, U'w'));
    EXPECT_EQ(window.state.tabList().tabs().size(), 2u);
    // Released, the key acts again.
    EXPECT_EQ(keys.release(kT), KeyEventKind::up);
    EXPECT_TRUE(press(kT, U't'));
    EXPECT_EQ(window.state.tabList().tabs().size(), 3u);
    // A window that lost the focus never hears the releases; the next press is a new one.
    keys.clear();
    EXPECT_TRUE(press(kT, U't'));
    EXPECT_EQ(window.state.tabList().tabs().size(), 4u);
}

// A Latin character the key produced gives its lowercase letter. Otherwise the unshifted entry of
// the lowest group holding a Latin letter decides, and shifted entries are ignored. With no Latin
// letter anywhere, the produced character stays, and 0 stays 0. In "Russian first", group 0's
// unshifted entry is not Latin and group 1's shifted "Y" is ignored. Group 1's unshifted "t" then
// comes before group 2's "x".
TEST(ShortcutLetter, IsTheLatinLetterOfTheKeyInAnyLayout) {
    // The T key of a keyboard with a Latin and a second layout, at levels 0 and 1 (Shift).
    auto tKey = [](char32_t other, char32_t otherShifted) {
        return std::vector<KeyLayoutEntry>{
            {.group = 0, .level = 0, .character = U't'},
            {.group = 0, .level = 1, .character = U'T'},
            {.group = 1, .level = 0, .character = other},
            {.group = 1, .level = 1, .character = otherShifted},
        };
    };
    const struct {
        const char* layout;
        char32_t produced;
        std::vector<KeyLayoutEntry> sameKey;
        char32_t letter;
    } cases[] = {
        {"Latin", U't', tKey(U'\u0435', U'\u0415'), U't'},
        {"Latin with Shift", U'T', tKey(U'\u0435', U'\u0415'), U't'},
        {"Russian", U'\u0435', tKey(U'\u0435', U'\u0415'), U't'},
        {"Russian with Shift", U'\u0415', tKey(U'\u0435', U'\u0415'), U't'},
        {"Greek", U'\u03c4', tKey(U'\u03c4', U'\u03a4'), U't'},
        {"Hebrew", U'\u05d0', tKey(U'\u05d0', U'\u05d0'), U't'},
        {"Arabic", U'\u0641', tKey(U'\u0641', U'\u0641'), U't'},
        // A Latin layout of its own (Dvorak's K sits where QWERTY has T) keeps its letter.
        {"Dvorak", U'k', tKey(U'k', U'K'), U'k'},
        // Only the unshifted level of another layout counts, and the lowest group first.
        {"Russian first",
         U'\u0435',
         {{.group = 2, .level = 0, .character = U'x'},
          {.group = 1, .level = 1, .character = U'Y'},
          {.group = 0, .level = 0, .character = U'\u0435'},
          {.group = 1, .level = 0, .character = U't'}},
         U't'},
        {"no Latin letter anywhere", U'\u0435', {{.group = 0, .character = U'\u0435'}}, U'\u0435'},
        {"no character", 0, {}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortcutLetter(c.produced, c.sameKey), c.letter) << c.layout;
    }
}

}  // namespace
}  // namespace quillfern::test
