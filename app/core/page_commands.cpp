#include "core/page_commands.h"

#include <memory>

#include "async/spawn.h"

namespace quillfern {
namespace {

// Holds the controller for the call, so that a tab switch meanwhile does not destroy it under
// the call.
template <typename Call>
Task<void> callWith(std::shared_ptr<WebController> controller, Call call) {
    co_await call(*controller);
}

template <typename Call>
void withController(const BrowserHomeState& state, Call call, const char* what) {
    if (state.webController) {
        spawn(callWith(state.webController, std::move(call)), what);
    }
}

}  // namespace

PageCommands::PageCommands(BrowserHomeState& state) : _state(state) {}

void PageCommands::goBack() {
    if (_state.webController) {
        spawn(step(true), "going back");
    }
}

void PageCommands::goForward() {
    if (_state.webController) {
        spawn(step(false), "going forward");
    }
}

// The user may switch tabs while the controller answers; the switch clears the controller, and
// then the answer no longer applies to the page on screen.
Task<void> PageCommands::step(bool back) {
    auto watch = _lifetime.watch();
    std::shared_ptr<WebController> controller = _state.webController;
    if (!controller) {
        co_return;
    }
    bool possible = false;
    if (back) {
        possible = co_await controller->canGoBack();
    } else {
        possible = co_await controller->canGoForward();
    }
    if (!possible || !watch.alive()) {
        co_return;
    }
    std::shared_ptr<WebController> current = _state.webController;
    if (!current) {
        co_return;
    }
    if (back) {
        co_await current->goBack();
    } else {
        co_await current->goForward();
    }
}

void PageCommands::reload() {
    withController(
        _state, [](WebController& page) { return page.reload(); }, "reloading the page");
}

void PageCommands::reloadBypassingCache() {
    withController(
        _state, [](WebController& page) { return page.reloadBypassingCache(); },
        "reloading the page from the network");
}

void PageCommands::stopLoading() {
    withController(
        _state, [](WebController& page) { return page.stopLoading(); }, "stopping the load");
}

void PageCommands::reloadOrStop() {
    if (_state.loading) {
        stopLoading();
    } else {
        reload();
    }
}

void PageCommands::open(std::string text) {
    spawn(_state.navigate(std::move(text)), "opening a typed address");
}

}  // namespace quillfern
