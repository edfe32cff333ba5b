#pragma once

#include <functional>

#include "async/lifetime.h"
#include "core/browser_home_state.h"
#include "core/pressed_keys.h"

namespace quillfern {

// One event of the hardware keyboard, as the shortcuts see it.
struct KeyEvent {
    KeyEventKind kind = KeyEventKind::down;
    // The character the keyboard layout produces for the key, in lower case; 0 for none.
    char32_t key = 0;
    // Ctrl, the desktop's command key.
    bool command = false;
    bool shift = false;
};

// What the shortcuts need from the window around the state.
struct ShortcutActions {
    // True while nothing (sheet, dialog, pushed page) covers the window's own page.
    std::function<bool()> ownPageOnTop;
    // Runs `then` once the window has drawn its next frame, and only if it still exists.
    std::function<void(std::function<void()> then)> afterNextFrame;
    // Opens find in page; may be empty while the window offers none.
    std::function<void()> findInPage;
};

// The window's command-key shortcuts: Ctrl+L, Ctrl+T (Shift: private), Ctrl+W, Ctrl+R and
// Ctrl+F. It sits on the hardware keyboard ahead of every control, so it must leave alone
// whatever is not one of them.
class ShortcutHandler {
  public:
    ShortcutHandler(BrowserHomeState& state, ShortcutActions actions);

    // True when the event was a shortcut and is consumed.
    bool handleShortcut(const KeyEvent& event);

  private:
    void focusAddressField();
    void reload();

    BrowserHomeState& _state;
    ShortcutActions _actions;
    Lifetime _lifetime;
};

}  // namespace quillfern
