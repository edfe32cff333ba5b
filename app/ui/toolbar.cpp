/*
 * Builds the toolbar row and routes its presses. Page actions go through PageCommands, and menu
 * and tabs go to the caller's callbacks. Address submissions and suggestion picks open text or
 * select a tab. update re-reads the texts and the reload icon from the state.
 */
#include "ui/toolbar.h"

#include "ui/tool_button.h"

namespace quillfern {

// The popover's lambdas capture this. They reach _commands and _state only when fired, which is
// after construction has finished.
Toolbar::Toolbar(BrowserHomeState& state, SiteIcons* icons, Actions actions)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 2),
      _state(state),
      _actions(std::move(actions)),
      _commands(state),
      _address(state.address),
      _suggestions(state, _address, icons,
                   SuggestionPopover::Actions{
                       .navigate = [this](std::string text) { _commands.open(std::move(text)); },
                       .selectTab = [this](std::int64_t id) { _state.selectTab(id); },
                   }) {
    add_css_class("toolbar");
    _back = tool("arrow_back_ios_new", _state.t("ui_back"), [this] { _commands.goBack(); });
    _forward = tool("arrow_forward_ios", _state.t("ui_forward"), [this] { _commands.goForward(); });
    _reload = tool("refresh", _state.t("ui_reload"), [this] { _commands.reloadOrStop(); });
    // An empty callback in Actions is allowed; the press then does nothing.
    _menu = tool("menu_rounded", _state.t("ui_menu"), [this] {
        if (_actions.menu) {
            _actions.menu();
        }
    });
    _tabs = tool("tab_rounded", _state.t("ui_tabs"), [this] {
        if (_actions.tabs) {
            _actions.tabs();
        }
    });
    _address.set_margin_start(4);
    _address.set_margin_end(4);
    _address.submitted.connect([this](std::string text) { _commands.open(std::move(text)); });
    append(*_back);
    append(*_forward);
    append(_address);
    append(*_reload);
    append(*_menu);
    append(*_tabs);
    update();
}

void Toolbar::update() {
    setToolText(*_back, _state.t("ui_back"));
    setToolText(*_forward, _state.t("ui_forward"));
    setToolText(*_reload, _state.t("ui_reload"));
    setToolText(*_menu, _state.t("ui_menu"));
    setToolText(*_tabs, _state.t("ui_tabs"));
    // While a page loads, the reload button shows a close icon. Pressing it runs reloadOrStop
    // either way.
    setToolIcon(*_reload, _state.loading ? "close" : "refresh");
    _address.update(_state.t("ui_search_or_enter_url"));
    _address.setZoomResetText(_state.t("ui_reset_zoom"));
}

void Toolbar::setForwardShown(bool shown) {
    _forward->set_visible(shown);
}

void Toolbar::setNarrow(bool narrow) {
    if (narrow) {
        add_css_class("narrow");
    } else {
        remove_css_class("narrow");
    }
    // A narrow toolbar leaves 2 pixels on each side of the address field instead of the
    // constructor's 4.
    const int margin = narrow ? 2 : 4;
    _address.set_margin_start(margin);
    _address.set_margin_end(margin);
}

}  // namespace quillfern
