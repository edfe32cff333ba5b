#include "core/open_url_bridge.h"

#include <glib.h>

#include "async/spawn.h"
#include "core/external_address.h"

namespace quillfern {
namespace {

// Every call from the host is answered with null, whatever it asked.
Task<nlohmann::json> nullAnswer() {
    co_return nullptr;
}

}  // namespace

OpenUrlBridge::OpenUrlBridge(BrowserHomeState& state, MethodMessenger& messenger)
    : _state(state), _channel(messenger, kChannelName, ChannelSide::browser) {}

void OpenUrlBridge::start() {
    spawn(_startOpenURLBridge(), "taking addresses from the desktop");
}

Task<void> OpenUrlBridge::_startOpenURLBridge() {
    LifetimeWatch watch = _lifetime.watch();
    // Listening before "ready" goes out, so that an address the host sends right after its
    // answer is not lost.
    _channel.setMethodCallHandler([this, watch](const MethodCall& call) {
        if (watch.alive() && call.method == "openUrl" && call.arguments.is_string()) {
            _openExternalPage(call.arguments.get_ref<const std::string&>());
        }
        return nullAnswer();
    });
    nlohmann::json waiting;
    try {
        waiting = co_await _channel.invokeMethod("ready");
    } catch (const std::exception& error) {
        // The waiting addresses are lost, but later ones still arrive through the handler.
        g_debug("The desktop did not hand over waiting addresses: %s", error.what());
        co_return;
    }
    if (!watch.alive() || !waiting.is_array()) {
        co_return;
    }
    for (const auto& address : waiting) {
        if (address.is_string()) {
            _openExternalPage(address.get_ref<const std::string&>());
        }
    }
}

void OpenUrlBridge::_openExternalPage(std::string_view url) {
    std::optional<std::string> address = acceptedExternalAddress(url);
    if (!address) {
        return;
    }
    _state.newTab();
    // Not awaited: the new tab is blank, so its page loads through the web view created for it.
    spawn(_state.navigate(std::move(*address)), "opening an address from the desktop");
}

}  // namespace quillfern
