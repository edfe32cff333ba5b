#include "core/shortcut_handler.h"

namespace quillfern {

ShortcutHandler::ShortcutHandler(BrowserHomeState& state, ShortcutActions actions)
    : _state(state), _actions(std::move(actions)), _page(state) {}

bool ShortcutHandler::handleShortcut(const KeyEvent& event) {
    return handle(event, false);
}

bool ShortcutHandler::handleUnusedKey(const KeyEvent& event) {
    return handle(event, true);
}

bool ShortcutHandler::handle(const KeyEvent& event, bool unused) {
    const ShortcutCommand command = shortcutCommand(event);
    if (command.action == ShortcutAction::none || command.whenUnused != unused) {
        return false;
    }
    // Holding a shortcut down acts once, unless it steps through the tabs.
    if (event.kind == KeyEventKind::up ||
        (event.kind == KeyEventKind::repeat && !command.repeats)) {
        return false;
    }
    // Over a sheet, dialog or pushed page the keys belong to that page.
    if (_actions.ownPageOnTop && !_actions.ownPageOnTop()) {
        return false;
    }
    return act(command);
}

bool ShortcutHandler::act(const ShortcutCommand& command) {
    using enum ShortcutAction;
    switch (command.action) {
        case focusAddressField:
            this->focusAddressField();
            return true;
        case newTab:
        case newPrivateTab:
            _state.newTab(command.action == newPrivateTab);
            return true;
        case closeTab:
            _state.closeTab(_state.tab().id);
            return true;
        case reload:
            _page.reload();
            return true;
        case reloadBypassingCache:
            _page.reloadBypassingCache();
            return true;
        case findInPage:
            if (_actions.findInPage) {
                _actions.findInPage();
            }
            return true;
        case nextTab:
        case previousTab:
            stepTab(command.action == nextTab ? 1 : -1);
            return true;
        case selectTab:
            selectTabAt(command.tabIndex);
            return true;
        case lastTab:
            selectTabAt(static_cast<std::ptrdiff_t>(_state.tabList().tabs().size()) - 1);
            return true;
        case goBack:
            _page.goBack();
            return true;
        case goForward:
            _page.goForward();
            return true;
        case stopLoading:
            // Escape is the page's own key unless there is a load to stop. The address field
            // stops one too once it has no typing to give up (which Escape does first).
            if (!_state.loading || !_state.webController ||
                (_actions.pageHasFocus && !_actions.pageHasFocus() && !_state.address.focused())) {
                return false;
            }
            _page.stopLoading();
            return true;
        case bookmarkPage:
            if (_actions.bookmarkPage) {
                _actions.bookmarkPage();
            }
            return true;
        case none:
            break;
    }
    return false;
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

// A position past the last tab selects nothing.
void ShortcutHandler::selectTabAt(std::ptrdiff_t index) {
    const auto& tabs = _state.tabList().tabs();
    if (index >= 0 && index < static_cast<std::ptrdiff_t>(tabs.size())) {
        _state.selectTab(tabs[static_cast<std::size_t>(index)].id);
    }
}

// Steps round: after the last tab comes the first.
void ShortcutHandler::stepTab(int step) {
    const auto& tabs = _state.tabList().tabs();
    const auto count = static_cast<std::ptrdiff_t>(tabs.size());
    std::ptrdiff_t current = 0;
    while (tabs[static_cast<std::size_t>(current)].id != _state.tabList().currentTabId()) {
        ++current;
    }
    selectTabAt((current + step + count) % count);
}

}  // namespace quillfern
