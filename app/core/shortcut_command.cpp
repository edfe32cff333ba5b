/*
 * Picks the handler by modifier: Ctrl with a character goes to commandLetter, Ctrl with a named
 * key to commandNamedKey unless Alt is held, Alt alone to altKey, and anything else to plainKey;
 * each answers none for keys it does not know.
 */
#include "core/shortcut_command.h"

namespace quillfern {
namespace {

using enum ShortcutAction;

// Ctrl with a letter: the five of the window's own, whose other modifiers do not matter, and
// Ctrl+D, which takes no other.
ShortcutCommand commandLetter(const KeyEvent& event) {
    switch (event.key) {
        case U'l':
            return {.action = focusAddressField};
        case U't':
            return {.action = event.shift ? newPrivateTab : newTab};
        case U'w':
            return {.action = closeTab};
        case U'r':
            return {.action = event.shift ? reloadBypassingCache : reload};
        case U'f':
            return {.action = findInPage};
        case U'd':
            // Ctrl+D takes no Shift or Alt; the five above ignore both.
            return {.action = event.shift || event.alt ? none : bookmarkPage};
        default:
            break;
    }
    // Shift does not matter: some layouts need it for the digits.
    if (event.key >= U'1' && event.key <= U'8' && !event.alt) {
        // The digit counts from 0: Ctrl+3 selects index 2.
        return {.action = selectTab, .tabIndex = static_cast<int>(event.key - U'1')};
    }
    if (event.key == U'9' && !event.alt) {
        return {.action = lastTab};
    }
    return {};
}

ShortcutCommand commandNamedKey(const KeyEvent& event) {
    switch (event.named) {
        case NamedKey::tab:
            // Tab and the page keys set repeats, so a held key keeps stepping through the tabs.
            return {.action = event.shift ? previousTab : nextTab, .repeats = true};
        case NamedKey::pageDown:
            return {.action = event.shift ? none : nextTab, .repeats = true};
        case NamedKey::pageUp:
            return {.action = event.shift ? none : previousTab, .repeats = true};
        case NamedKey::f5:
            // Ctrl+F5 bypasses the cache with or without Shift.
            return {.action = reloadBypassingCache};
        default:
            return {};
    }
}

ShortcutCommand altKey(const KeyEvent& event) {
    // Shift with Alt gives nothing, so Alt+Shift+Left does not go back.
    if (event.shift) {
        return {};
    }
    switch (event.named) {
        case NamedKey::left:
            return {.action = goBack};
        case NamedKey::right:
            return {.action = goForward};
        default:
            // Alt with another named key, or with any letter but D, gives none.
            return {.action = event.named == NamedKey::none && event.key == U'd' ? focusAddressField
                                                                                 : none};
    }
}

ShortcutCommand plainKey(const KeyEvent& event) {
    switch (event.named) {
        case NamedKey::f5:
            return {.action = event.shift ? reloadBypassingCache : reload};
        case NamedKey::f6:
            return {.action = event.shift ? none : focusAddressField};
        case NamedKey::escape:
            return {.action = event.shift ? none : stopLoading, .whenUnused = true};
        default:
            // Unmodified characters and other named keys give none.
            return {};
    }
}

}  // namespace

ShortcutCommand shortcutCommand(const KeyEvent& event) {
    if (event.command) {
        if (event.named == NamedKey::none) {
            return commandLetter(event);
        }
        // Ctrl+Alt with a named key gives nothing, while Ctrl+Alt with a character still reaches
        // commandLetter.
        return event.alt ? ShortcutCommand{} : commandNamedKey(event);
    }
    if (event.alt) {
        return altKey(event);
    }
    return plainKey(event);
}

}  // namespace quillfern
