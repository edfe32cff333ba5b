/*
 * Tests the method channel, where two ends share one name on one messenger, one per side, and a
 * call from one side runs the handler set on the other side. invokeMethod gives a lazily started
 * task that test::runTask drives, so the handler runs only when the task is run. A call with no
 * handler on the other side fails when its task is run, and so does a call whose handler throws.
 */
#include "platform/method_channel.h"

#include <gtest/gtest.h>

#include "support/run_task.h"

using namespace quillfern;

TEST(MethodChannel, CallsReachTheOtherEndOnALaterTurn) {
    MethodMessenger messenger;
    MethodChannel browser(messenger, "net.quillfern.browser/openUrl", ChannelSide::browser);
    MethodChannel host(messenger, "net.quillfern.browser/openUrl", ChannelSide::host);
    std::vector<std::string> seen;
    // The handler records each method name, so the test can tell when the call arrived and not
    // just whether it did.
    host.setMethodCallHandler([&](MethodCall call) -> Task<nlohmann::json> {
        seen.push_back(call.method);
        co_return nlohmann::json::array({"https://example.test/a"});
    });

    auto task = browser.invokeMethod("ready");
    EXPECT_TRUE(seen.empty());  // lazily started, and delivered later
    EXPECT_EQ(test::runTask(std::move(task)), nlohmann::json::array({"https://example.test/a"}));
    EXPECT_EQ(seen, std::vector<std::string>{"ready"});
}

TEST(MethodChannel, ACallWithoutListenerOrWithAnErrorFails) {
    MethodMessenger messenger;
    MethodChannel browser(messenger, "net.quillfern.browser/downloadHandoff", ChannelSide::browser);
    // No host end exists yet on this name, so the call has no handler to reach.
    EXPECT_THROW(test::runTask(browser.invokeMethod("available")), MissingMethodHandler);

    {
        // Built inside a block so that its destruction at the block's end can be checked after it.
        MethodChannel host(messenger, browser.name(), ChannelSide::host);
        host.setMethodCallHandler([](MethodCall) -> Task<nlohmann::json> {
            throw MethodCallError("send_failed", "disk full");
            // This co_return is never reached; it is what makes the lambda a coroutine returning
            // Task, so the throw happens inside the task.
            co_return nullptr;
        });
        EXPECT_THROW(test::runTask(browser.invokeMethod("send", "https://x.test/f")),
                     MethodCallError);
    }
    // The host end went away with its handler.
    EXPECT_THROW(test::runTask(browser.invokeMethod("available")), MissingMethodHandler);
}

TEST(MethodChannel, BothEndsListenIndependently) {
    MethodMessenger messenger;
    MethodChannel browser(messenger, "c", ChannelSide::browser);
    MethodChannel host(messenger, "c", ChannelSide::host);
    browser.setMethodCallHandler(
        [](MethodCall call) -> Task<nlohmann::json> { co_return "browser got " + call.method; });
    // A handler set on the browser end serves only calls that come from the host end, and the host
    // end has none of its own.
    EXPECT_THROW(test::runTask(browser.invokeMethod("x")), MissingMethodHandler);
    EXPECT_EQ(test::runTask(host.invokeMethod("openUrl")), "browser got openUrl");
}
