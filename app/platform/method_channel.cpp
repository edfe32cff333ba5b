/*
 * Routes a call from one end of a named channel to the handler registered for the other end.
 */
#include "platform/method_channel.h"

#include "async/timer.h"

namespace quillfern {
namespace {

ChannelSide otherSide(ChannelSide side) {
    return side == ChannelSide::browser ? ChannelSide::host : ChannelSide::browser;
}

}  // namespace

void MethodMessenger::setHandler(const std::string& channel, ChannelSide side,
                                 MethodCallHandler handler) {
    // An empty handler unregisters the end; the channel's destructor relies on this.
    if (handler) {
        _handlers[{channel, side}] = std::move(handler);
    } else {
        _handlers.erase({channel, side});
    }
}

Task<nlohmann::json> MethodMessenger::send(std::string channel, ChannelSide from, MethodCall call) {
    // Yielding first keeps delivery out of the caller's own step. The handler is looked up only
    // afterwards, so a handler set or removed in the meantime is the one that counts.
    co_await yieldToMainLoop();
    auto found = _handlers.find({channel, otherSide(from)});
    if (found == _handlers.end()) {
        throw MissingMethodHandler(channel);
    }
    // A copy: the handler may replace itself while it runs.
    MethodCallHandler handler = found->second;
    co_return co_await handler(std::move(call));
}

}  // namespace quillfern
