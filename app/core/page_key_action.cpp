/*
 * Maps a key event to a page action, checking Alt first, then F12, then Ctrl with a character.
 */
#include "core/page_key_action.h"

namespace quillfern {

PageKeyAction pageKeyAction(const KeyEvent& event) {
    using enum PageKeyAction;
    if (event.alt) {
        return none;
    }
    if (event.named == NamedKey::f12) {
        return event.command || event.shift ? none : inspect;
    }
    // Any other named key, and any character without Ctrl, gives no action.
    if (event.named != NamedKey::none || !event.command) {
        return none;
    }
    switch (event.key) {
        case U'i':
            return event.shift ? inspect : none;
        case U'p':
            return event.shift ? none : print;
        case U'+':
        case U'=':
            return zoomIn;
        case U'-':
        case U'_':
            return zoomOut;
        case U'0':
            return zoomReset;
        default:
            return none;
    }
}

}  // namespace quillfern
