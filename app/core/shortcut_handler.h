#pragma once

#include <functional>

#include "async/lifetime.h"
#include "core/browser_home_state.h"
#include "core/key_event.h"
#include "core/page_commands.h"
#include "core/shortcut_command.h"

namespace quillfern {

// What the shortcuts need from the window around the state.
struct ShortcutActions {
    // True while nothing (sheet, dialog, pushed page) covers the window's own page.
    std::function<bool()> ownPageOnTop;
    // Runs `then` once the window has drawn its next frame, and only if it still exists.
    std::function<void(std::function<void()> then)> afterNextFrame;
    // Opens find in page; may be empty while the window offers none.
    std::function<void()> findInPage;
    // Bookmarks the current page as the menu does; may be empty.
    std::function<void()> bookmarkPage;
    // True while the keyboard focus is in the page's web view.
    std::function<bool()> pageHasFocus;
};

// The window's keyboard shortcuts (see `shortcutCommand`). It sits on the hardware keyboard
// ahead of every control, so it must leave alone whatever is not one of them. Nothing acts
// while a sheet, dialog or page covers the window, and a held key acts once, except the keys
// that switch tabs, which go on while held.
class ShortcutHandler {
  public:
    ShortcutHandler(BrowserHomeState& state, ShortcutActions actions);

    // True when the event was a shortcut and is consumed. Sees every key before any control.
    bool handleShortcut(const KeyEvent& event);
    // The same for a key that no control and no page used: true when it was a shortcut that
    // waits for that (Escape stopping a load) and is consumed.
    bool handleUnusedKey(const KeyEvent& event);

  private:
    bool handle(const KeyEvent& event, bool unused);
    bool act(const ShortcutCommand& command);
    void focusAddressField();
    void selectTabAt(std::ptrdiff_t index);
    void stepTab(int step);

    BrowserHomeState& _state;
    ShortcutActions _actions;
    PageCommands _page;
    Lifetime _lifetime;
};

}  // namespace quillfern
