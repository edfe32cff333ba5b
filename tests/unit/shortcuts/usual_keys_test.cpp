// The keys every browser has, beside the window's five command-key shortcuts: switching tabs,
// back and forward, reloading, stopping, bookmarking and going to the address field.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/shortcut_handler.h"
#include "core/shortcut_letter.h"
#include "support/fake_web_controller.h"
#include "support/run_task.h"
#include "unit/core/home_fixture.h"

namespace quillfern::test {
namespace {

// Builders for the events the tables use: command, alt or no modifier, with a character key or a
// named key; the optional flag adds Shift.
KeyEvent ctrl(char32_t key, bool shift = false) {
    return KeyEvent{.key = key, .command = true, .shift = shift};
}
KeyEvent ctrl(NamedKey key, bool shift = false) {
    return KeyEvent{.command = true, .shift = shift, .named = key};
}
KeyEvent alt(NamedKey key, bool shift = false) {
    return KeyEvent{.shift = shift, .alt = true, .named = key};
}
KeyEvent alt(char32_t key) {
    return KeyEvent{.key = key, .alt = true};
}
KeyEvent plain(NamedKey key, bool shift = false) {
    return KeyEvent{.shift = shift, .named = key};
}
// Turns a press into auto-repeat, which only tab switching acts on, as
// OnlySwitchingTabsGoesOnWhileTheKeyIsHeld checks.
KeyEvent held(KeyEvent event) {
    event.kind = KeyEventKind::repeat;
    return event;
}

// What a key left behind in the window.
struct Outcome {
    // The defaults describe a key that did nothing: not handled, tab 1 still current and no
    // counter moved. So Outcome{} is the expected result whenever a key is left alone.
    bool handled = false;
    // The position of the current tab.
    int current = 1;
    int reloads = 0;
    int uncachedReloads = 0;
    int backs = 0;
    int forwards = 0;
    int stops = 0;
    int bookmarks = 0;
    // Asked to focus the address field once the next frame is drawn.
    std::size_t focusRequests = 0;

    // Compared member by member, so a table entry lists only what it expects to change.
    bool operator==(const Outcome&) const = default;
};

// Lets gtest print both sides when an outcome comparison fails.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "handled " << o.handled << ", current #" << o.current << ", reloads " << o.reloads
               << "/" << o.uncachedReloads << " uncached, back " << o.backs << ", forward "
               << o.forwards << ", stops " << o.stops << ", bookmarks " << o.bookmarks << ", focus "
               << o.focusRequests;
}

// Four tabs, the second current and showing a page through a web view.
struct KeyWindow {
    // Three new tabs beside the one the window starts with make four; currentPosition picks which
    // one is selected, 1 by default.
    explicit KeyWindow(int currentPosition = 1) {
        // The page has somewhere to go either way.
        controller->backPossible = true;
        controller->forwardPossible = true;
        for (int i = 0; i < 3; ++i) {
            state.newTab();
        }
        state.selectTab(state.tabList().tabs().at(currentPosition).id);
        state.update([&] {
            state.tab().url = "https://a.example/";
            // The web controller is set through update; a tab selected later has none, as
            // PageKeysOnABlankTabAreConsumedAndDoNothing checks.
            state.webController = controller;
        });
    }

    // Index of the current tab in the list, or -1 if no tab has the current id.
    int currentPosition() const {
        const auto& tabs = state.tabList().tabs();
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            if (tabs[i].id == state.tabList().currentTabId()) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // unused chooses handleUnusedKey, the path for keys nothing else used, over handleShortcut.
    // After the call it waits until the fake controller has answered every request and only then
    // reads each counter, so the outcome holds the key's full effect.
    Outcome press(const KeyEvent& event, bool unused = false) {
        Outcome outcome{.handled = unused ? handler->handleUnusedKey(event)
                                          : handler->handleShortcut(event)};
        EXPECT_TRUE(iterateUntil([&] { return controller->answeredEverything(); }));
        outcome.current = currentPosition();
        outcome.reloads = controller->reloads;
        outcome.uncachedReloads = controller->uncachedReloads;
        outcome.backs = controller->backs;
        outcome.forwards = controller->forwards;
        outcome.stops = controller->stops;
        outcome.bookmarks = bookmarks;
        outcome.focusRequests = frames.size();
        return outcome;
    }

    MemoryPreferenceStore store;
    TestWindow window{store};
    BrowserHomeState& state = window.state;
    // Handed to the state as the page's web controller; its counters record every page action.
    std::shared_ptr<FakeWebController> controller = std::make_shared<FakeWebController>();
    // Read live by the lambdas below, so a test may change these after construction.
    bool ownPageOnTop = true;
    bool pageHasFocus = true;
    // afterNextFrame only queues its callback and never runs it, so the queue length counts focus
    // requests.
    std::vector<std::function<void()>> frames;
    int bookmarks = 0;
    // Declared last so that every member its lambdas read is already built.
    std::unique_ptr<ShortcutHandler> handler = std::make_unique<ShortcutHandler>(
        state, ShortcutActions{
                   .ownPageOnTop = [this] { return ownPageOnTop; },
                   .afterNextFrame =
                       [this](std::function<void()> then) { frames.push_back(std::move(then)); },
                   .bookmarkPage = [this] { ++bookmarks; },
                   .pageHasFocus = [this] { return pageHasFocus; },
               });
};

struct Case {
    const char* name;
    KeyEvent event;
    Outcome expected;
};

// Expected results with tab 1 current among four. Digits count from one, so Ctrl+1 goes to
// position 0 and Ctrl+4 to 3. Ctrl+5 and Ctrl+8 fall past the end and are claimed yet change
// nothing, while Ctrl+9 goes to the last tab. Shift+F5, Ctrl+F5 and Ctrl+Shift+R all give an
// uncached reload.
const Case kKeys[] = {
    {"Ctrl+Tab", ctrl(NamedKey::tab), {.handled = true, .current = 2}},
    {"Ctrl+Shift+Tab", ctrl(NamedKey::tab, true), {.handled = true, .current = 0}},
    {"Ctrl+Page Down", ctrl(NamedKey::pageDown), {.handled = true, .current = 2}},
    {"Ctrl+Page Up", ctrl(NamedKey::pageUp), {.handled = true, .current = 0}},
    {"Ctrl+1", ctrl(U'1'), {.handled = true, .current = 0}},
    {"Ctrl+4", ctrl(U'4'), {.handled = true, .current = 3}},
    {"Ctrl+Shift+1 (the digits of AZERTY)", ctrl(U'1', true), {.handled = true, .current = 0}},
    {"Ctrl+5 with four tabs", ctrl(U'5'), {.handled = true}},
    {"Ctrl+8 with four tabs", ctrl(U'8'), {.handled = true}},
    {"Ctrl+9", ctrl(U'9'), {.handled = true, .current = 3}},
    {"Alt+Left", alt(NamedKey::left), {.handled = true, .backs = 1}},
    {"Alt+Right", alt(NamedKey::right), {.handled = true, .forwards = 1}},
    {"F5", plain(NamedKey::f5), {.handled = true, .reloads = 1}},
    {"Shift+F5", plain(NamedKey::f5, true), {.handled = true, .uncachedReloads = 1}},
    {"Ctrl+F5", ctrl(NamedKey::f5), {.handled = true, .uncachedReloads = 1}},
    {"Ctrl+Shift+R", ctrl(U'r', true), {.handled = true, .uncachedReloads = 1}},
    {"Ctrl+D", ctrl(U'd'), {.handled = true, .bookmarks = 1}},
    {"Alt+D", alt(U'd'), {.handled = true, .focusRequests = 1}},
    {"F6", plain(NamedKey::f6), {.handled = true, .focusRequests = 1}},
};

TEST(UsualKeys, EachKeyActsOnTheWindowsOwnPage) {
    for (const Case& c : kKeys) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, so counters and the current tab never carry over.
        KeyWindow window;
        EXPECT_EQ(window.press(c.event), c.expected);
        // Under a sheet, dialog, pushed page or popover the key is that page's.
        KeyWindow covered;
        covered.ownPageOnTop = false;
        EXPECT_EQ(covered.press(c.event), Outcome{});
    }
}

TEST(UsualKeys, OnlySwitchingTabsGoesOnWhileTheKeyIsHeld) {
    for (const Case& c : kKeys) {
        SCOPED_TRACE(c.name);
        KeyWindow window;
        // Only the three tab-switching keys keep acting on auto-repeat; every other case expects
        // Outcome{}.
        const bool switches = c.event.named == NamedKey::tab ||
                              c.event.named == NamedKey::pageDown ||
                              c.event.named == NamedKey::pageUp;
        EXPECT_EQ(window.press(held(c.event)), switches ? c.expected : Outcome{});
    }
    KeyWindow window;
    // From position 1, four held Ctrl+Tab steps pass through 2 and 3, then wrap to 0 and back to
    // 1.
    for (int expected : {2, 3, 0, 1}) {
        EXPECT_EQ(window.press(held(ctrl(NamedKey::tab))).current, expected) << "steps round";
    }
    KeyWindow first(0);
    // Page Up from the first tab wraps to the last, position 3.
    EXPECT_EQ(first.press(held(ctrl(NamedKey::pageUp))).current, 3);
}

TEST(UsualKeys, OtherModifiersAndPlainKeysAreLeftToTheControls) {
    const Case cases[] = {
        {"Tab", plain(NamedKey::tab), {}},
        {"Shift+Tab", plain(NamedKey::tab, true), {}},
        {"Page Down", plain(NamedKey::pageDown), {}},
        {"Ctrl+Shift+Page Down", ctrl(NamedKey::pageDown, true), {}},
        {"Ctrl+Alt+Tab", KeyEvent{.command = true, .alt = true, .named = NamedKey::tab}, {}},
        {"Left", plain(NamedKey::left), {}},
        {"Ctrl+Left", ctrl(NamedKey::left), {}},
        {"Alt+Shift+Left", alt(NamedKey::left, true), {}},
        {"1", KeyEvent{.key = U'1'}, {}},
        {"Alt+1", alt(U'1'), {}},
        {"Ctrl+0", ctrl(U'0'), {}},
        {"D", KeyEvent{.key = U'd'}, {}},
        {"Ctrl+Shift+D", ctrl(U'd', true), {}},
        {"Shift+F6", plain(NamedKey::f6, true), {}},
        {"Escape seen before the controls", plain(NamedKey::escape), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyWindow window;
        // A load is under way, so even Escape has something it could stop; none of these keys may
        // act through handleShortcut.
        window.state.loading = true;
        EXPECT_EQ(window.press(c.event), c.expected);
    }
}

TEST(UsualKeys, EscapeStopsALoadOnlyWhenThePageHasTheFocusAndNothingElseUsedIt) {
    // Escape stops a load only through handleUnusedKey, and only for a first press with no
    // modifier, while loading and with the focus in the page. Each other row breaks exactly one of
    // these conditions.
    struct EscapeCase {
        const char* name;
        KeyEvent event;
        bool loading;
        bool pageHasFocus;
        bool unused;
        Outcome expected;
    } const cases[] = {
        {"loading", plain(NamedKey::escape), true, true, true, {.handled = true, .stops = 1}},
        {"held", held(plain(NamedKey::escape)), true, true, true, {}},
        {"used by a control or the page first", plain(NamedKey::escape), true, true, false, {}},
        {"nothing loading", plain(NamedKey::escape), false, true, true, {}},
        {"the focus elsewhere", plain(NamedKey::escape), true, false, true, {}},
        {"Shift+Escape", plain(NamedKey::escape, true), true, true, true, {}},
        {"another unused key", plain(NamedKey::f5), true, true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyWindow window;
        window.state.loading = c.loading;
        window.pageHasFocus = c.pageHasFocus;
        EXPECT_EQ(window.press(c.event, c.unused), c.expected);
    }
}

TEST(UsualKeys, PageKeysOnABlankTabAreConsumedAndDoNothing) {
    for (const KeyEvent& event :
         {alt(NamedKey::left), alt(NamedKey::right), plain(NamedKey::f5), ctrl(U'r', true)}) {
        KeyWindow window;
        // Position 2 is one of the new tabs, which has no web controller.
        window.state.selectTab(window.state.tabList().tabs().at(2).id);
        ASSERT_EQ(window.state.webController, nullptr);
        // Back, forward and reload are still claimed, so they go nowhere else, but nothing happens
        // and the selection stays on 2.
        EXPECT_EQ(window.press(event), (Outcome{.handled = true, .current = 2}));
    }
}

TEST(ShortcutKey, IsTheLatinLetterOrTheDigitOfTheKey) {
    // produced is the character the press gave; sameKey lists what the same physical key gives in
    // each group and level of the layouts.
    const struct {
        const char* layout;
        char32_t produced;
        std::vector<KeyLayoutEntry> sameKey;
        char32_t key;
    } cases[] = {
        {"US 1", U'1', {{.character = U'1'}, {.level = 1, .character = U'!'}}, U'1'},
        {"US Shift+1", U'!', {{.character = U'1'}, {.level = 1, .character = U'!'}}, U'1'},
        {"AZERTY 1", U'&', {{.character = U'&'}, {.level = 1, .character = U'1'}}, U'1'},
        {"Lithuanian beside US",
         U'\u0105',
         {{.group = 1, .character = U'\u0105'},
          {.group = 1, .level = 1, .character = U'\u0104'},
          {.group = 0, .level = 1, .character = U'!'},
          {.group = 0, .character = U'1'}},
         U'1'},
        {"Russian T", U'\u0435', {{.character = U't'}, {.group = 1, .character = U'\u0435'}}, U't'},
        {"keypad 7", U'7', {{.level = 1, .character = U'7'}}, U'7'},
        {"no letter, no digit", U'\u00e9', {{.character = U'\u00e9'}}, U'\u00e9'},
    };
    // The result is a Latin letter or digit from any entry of the key, whatever its group or
    // level. On AZERTY, for example, & sits on the base level and 1 on level 1, so the result is
    // 1. With no such entry, the produced character is returned unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(shortcutKey(c.produced, c.sameKey), c.key) << c.layout;
    }
}

TEST(PressedKeys, APressSeenAgainKeepsItsKind) {
    // PressedKeys takes a keycode and an optional event time.
    PressedKeys keys;
    constexpr std::uint32_t kEscape = 9;
    EXPECT_EQ(keys.press(kEscape, 1000), KeyEventKind::down);
    // The web view hands the key its page left alone back to the window.
    EXPECT_EQ(keys.press(kEscape, 1000), KeyEventKind::down);
    // A later time for a key still down is auto-repeat; the same time seen again is a duplicate
    // and keeps that kind.
    EXPECT_EQ(keys.press(kEscape, 1030), KeyEventKind::repeat);
    EXPECT_EQ(keys.press(kEscape, 1030), KeyEventKind::repeat);
    keys.release(kEscape);
    // After the release the key counts as down again.
    EXPECT_EQ(keys.press(kEscape, 1030), KeyEventKind::down);
    // Without a time every further press is a repeat.
    EXPECT_EQ(keys.press(kEscape), KeyEventKind::repeat);
}

}  // namespace
}  // namespace quillfern::test
