#include "platform/host/open_url_host.h"

#include <glib.h>

#include "async/spawn.h"

namespace quillfern {

namespace {

constexpr const char* kChannelName = "net.quillfern.browser/openUrl";

Task<nlohmann::json> answerWith(nlohmann::json result) {
    co_return result;
}

}  // namespace

OpenUrlHost::OpenUrlHost(MethodMessenger& messenger)
    : _channel(messenger, kChannelName, ChannelSide::host) {
    _channel.setMethodCallHandler([this](const MethodCall& call) { return answer(call); });
}

void OpenUrlHost::open(std::string address) {
    // The address itself stays out of the log: it may carry a token in its query.
    g_debug("Desktop asked to open an address of %zu bytes%s", address.size(),
            _ready ? "" : "; kept until the browser is ready");
    if (_ready) {
        spawn(send(std::move(address)), "handing an address to the browser");
    } else {
        _waiting.push_back(std::move(address));
    }
}

Task<nlohmann::json> OpenUrlHost::answer(const MethodCall& call) {
    if (call.method != "ready") {
        throw MethodCallError("unimplemented", "no method " + call.method);
    }
    // Taken now, not when the lazy task runs, so that an address arriving in between is sent
    // on its own instead of being answered twice or lost.
    _ready = true;
    nlohmann::json waiting = std::exchange(_waiting, {});
    return answerWith(std::move(waiting));
}

Task<void> OpenUrlHost::send(std::string address) {
    LifetimeWatch watch = _lifetime.watch();
    try {
        co_await _channel.invokeMethod("openUrl", address);
    } catch (const std::exception& error) {
        // The window is gone (the application is ending) or refused the call; the address
        // has nowhere else to go.
        if (watch.alive()) {
            g_debug("The browser did not take an address: %s", error.what());
        }
    }
}

}  // namespace quillfern
