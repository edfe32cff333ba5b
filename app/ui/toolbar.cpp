#include "ui/toolbar.h"

#include "async/spawn.h"
#include "ui/tool_button.h"

namespace quillfern {

Toolbar::Toolbar(BrowserHomeState& state, SiteIcons* icons, Actions actions)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 2),
      _state(state),
      _actions(std::move(actions)),
      _address(state.address),
      _suggestions(state, _address, icons,
                   SuggestionPopover::Actions{
                       .navigate =
                           [this](std::string text) {
                               spawn(_state.navigate(std::move(text)), "opening a suggestion");
                           },
                       .selectTab = [this](std::int64_t id) { _state.selectTab(id); },
                   }) {
    add_css_class("toolbar");
    _back =
        tool("arrow_back_ios_new", _state.t("ui_back"), [this] { spawn(goBack(), "going back"); });
    _forward = tool("arrow_forward_ios", _state.t("ui_forward"),
                    [this] { spawn(goForward(), "going forward"); });
    _reload = tool("refresh", _state.t("ui_reload"), [this] { reloadOrStop(); });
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
    _address.submitted.connect([this](std::string text) {
        spawn(_state.navigate(std::move(text)), "opening a typed address");
    });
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
    setToolIcon(*_reload, _state.loading ? "close" : "refresh");
    _address.update(_state.t("ui_search_or_enter_url"));
    _address.setZoomResetText(_state.t("ui_reset_zoom"));
}

void Toolbar::setForwardShown(bool shown) {
    _forward->set_visible(shown);
}

// The user may switch tabs while the controller answers; the switch clears the controller, and
// then the answer no longer applies to the page on screen.
Task<void> Toolbar::goBack() {
    auto watch = _lifetime.watch();
    if (auto controller = _state.webController) {
        bool possible = co_await controller->canGoBack();
        if (possible && watch.alive()) {
            if (auto current = _state.webController) {
                co_await current->goBack();
            }
        }
    }
}

Task<void> Toolbar::goForward() {
    auto watch = _lifetime.watch();
    if (auto controller = _state.webController) {
        bool possible = co_await controller->canGoForward();
        if (possible && watch.alive()) {
            if (auto current = _state.webController) {
                co_await current->goForward();
            }
        }
    }
}

void Toolbar::reloadOrStop() {
    auto controller = _state.webController;
    if (!controller) {
        return;
    }
    if (_state.loading) {
        spawn(controller->stopLoading(), "stopping the page");
    } else {
        spawn(controller->reload(), "reloading the page");
    }
}

}  // namespace quillfern
