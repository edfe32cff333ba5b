/*
 * Registers a handler that answers true on a test channel's host side. It then invokes it from the
 * browser side and drives the main loop until that answer returns.
 */
#include "support/method_channel_barrier.h"

#include "support/run_task.h"

namespace quillfern::test {

void deliverCallsSentSoFar(MethodMessenger& messenger) {
    static constexpr const char* kChannel = "test/calls-sent-so-far";
    MethodChannel answering(messenger, kChannel, ChannelSide::host);
    answering.setMethodCallHandler(
        [](const MethodCall&) -> Task<nlohmann::json> { co_return true; });
    MethodChannel asking(messenger, kChannel, ChannelSide::browser);
    runTask(asking.invokeMethod("ping"));
}

}  // namespace quillfern::test
