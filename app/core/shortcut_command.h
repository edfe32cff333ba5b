#pragma once

#include "core/key_event.h"

namespace quillfern {

enum class ShortcutAction {
    none,
    focusAddressField,
    newTab,
    newPrivateTab,
    closeTab,
    reload,
    reloadBypassingCache,
    findInPage,
    nextTab,
    previousTab,
    // The tab at `ShortcutCommand::tabIndex`, counted from 0.
    selectTab,
    lastTab,
    goBack,
    goForward,
    stopLoading,
    bookmarkPage,
};

// What a key asks the window to do.
struct ShortcutCommand {
    ShortcutAction action = ShortcutAction::none;
    int tabIndex = 0;
    // Acts on each repeat of a held key too, not only on the press.
    bool repeats = false;
    // Acts only when no control and no page wanted the key for itself (Escape).
    bool whenUnused = false;

    bool operator==(const ShortcutCommand&) const = default;
};

// The window's shortcuts. Ctrl+L, T, W, R and F act whatever other modifiers are held (Shift
// makes Ctrl+T private and Ctrl+R bypass the cache). Then: Ctrl+Tab and Ctrl+Page Down the
// next tab, with Shift and Ctrl+Page Up the previous one (repeating while held), Ctrl+1 to
// Ctrl+8 that tab, Ctrl+9 the last, Alt+Left and Alt+Right back and forward, F5 reload (with
// Shift or Ctrl without the cache), Escape stops a load, Ctrl+D bookmarks the page, Alt+D and
// F6 go to the address field.
ShortcutCommand shortcutCommand(const KeyEvent& event);

}  // namespace quillfern
