#pragma once

#include "core/pressed_keys.h"

namespace quillfern {

// The keys of the window's shortcuts that give no character.
enum class NamedKey { none, tab, pageUp, pageDown, left, right, f5, f6, f12, escape };

// One event of the hardware keyboard, as the shortcuts see it.
struct KeyEvent {
    KeyEventKind kind = KeyEventKind::down;
    // The character the keyboard layout produces for the key, in lower case; 0 for none.
    char32_t key = 0;
    // Ctrl, the desktop's command key.
    bool command = false;
    bool shift = false;
    bool alt = false;
    // The key when it is one that gives no character.
    NamedKey named = NamedKey::none;
};

}  // namespace quillfern
