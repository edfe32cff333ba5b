#include "core/shortcut_handler.h"

#include <memory>

#include "async/spawn.h"

namespace quillfern {
namespace {

// Holds the controller for the call, so that a tab switch meanwhile does not destroy it under
// the reload.
Task<void> reloadWith(std::shared_ptr<WebController> controller) {
    co_await controller->reload();
}

}  // namespace

ShortcutHandler::ShortcutHandler(BrowserHomeState& state, ShortcutActions actions)
    : _state(state), _actions(std::move(actions)) {}

bool ShortcutHandler::handleShortcut(const KeyEvent& event) {
    // Holding a shortcut down acts once.
    if (event.kind != KeyEventKind::down || !event.command) {
        return false;
    }
    // Over a sheet, dialog or pushed page the keys belong to that page.
    if (_actions.ownPageOnTop && !_actions.ownPageOnTop()) {
        return false;
    }
    switch (event.key) {
        case U'l':
            focusAddressField();
            return true;
        case U't':
            _state.newTab(event.shift);
            return true;
        case U'w':
            _state.closeTab(_state.tab().id);
            return true;
        case U'r':
            reload();
            return true;
        case U'f':
            if (_actions.findInPage) {
                _actions.findInPage();
            }
            return true;
        default:
            return false;
    }
}

// The focus is given once the window has been redrawn, so that it lands on the address field
// of the window as it is now rather than on one a pending rebuild is about to replace.
void ShortcutHandler::focusAddressField() {
    _state.update([] {});
    if (!_actions.afterNextFrame) {
        return;
    }
    _actions.afterNextFrame([this, watch = _lifetime.watch()] {
        if (watch.alive()) {
            _state.address.requestFocus();
        }
    });
}

void ShortcutHandler::reload() {
    // A blank tab, or a page whose view has not reported yet, has nothing to reload.
    if (!_state.webController) {
        return;
    }
    spawn(reloadWith(_state.webController), "reloading the page");
}

}  // namespace quillfern
