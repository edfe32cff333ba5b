#include "core/open_url_bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/open_url_host.h"
#include "support/method_channel_barrier.h"
#include "support/run_task.h"
#include "unit/core/home_fixture.h"

namespace quillfern::test {
namespace {

Task<nlohmann::json> answer(nlohmann::json value) {
    co_return value;
}

// A window whose stored state is in, with the browser's and the host's ends of the open-URL
// channel on one messenger.
class OpenUrlBridgeTest : public HomeFixture {
  protected:
    struct Tab {
        std::string url;
        bool isPrivate;
        bool operator==(const Tab&) const = default;
    };

    std::vector<Tab> tabs() const {
        std::vector<Tab> result;
        for (const auto& tab : state.tabList().tabs()) {
            result.push_back({tab.url, tab.isPrivate});
        }
        return result;
    }

    // Runs the main loop until the window shows `expected`.
    void waitForTabs(const std::vector<Tab>& expected) {
        ASSERT_TRUE(iterateUntil([&] { return tabs() == expected; })) << tabs().size() << " tabs";
    }

    MethodMessenger messenger;
    std::unique_ptr<OpenUrlBridge> bridge = std::make_unique<OpenUrlBridge>(state, messenger);
};

TEST_F(OpenUrlBridgeTest, AddressesWaitingAtStartOpenInOrderAndTheLastIsCurrent) {
    OpenUrlHost host(messenger);
    host.open("https://one.example/");
    host.open("mailto:someone@example.com");
    host.open("https://two.example/");
    host.open("https://three.example/");
    deliverCallsSentSoFar(messenger);
    EXPECT_EQ(tabs().size(), 1u) << "nothing opens before the browser is ready";

    bridge->start();
    std::vector<Tab> expected{{"", false},
                              {"https://one.example/", false},
                              {"https://two.example/", false},
                              {"https://three.example/", false}};
    waitForTabs(expected);
    EXPECT_EQ(state.tab().url, "https://three.example/");

    // Once ready, the host sends each new address at once.
    host.open("HTTP://four.example");
    expected.push_back({"http://four.example/", false});
    waitForTabs(expected);
    EXPECT_EQ(state.tab().url, "http://four.example/");
}

TEST_F(OpenUrlBridgeTest, AddressArrivingWhilePrivateTabIsCurrentOpensInANewNormalTab) {
    OpenUrlHost host(messenger);
    bridge->start();
    deliverCallsSentSoFar(messenger);
    state.newTab(true);
    const auto privateId = state.tab().id;

    host.open("https://example.com/");
    waitForTabs({{"", false}, {"", true}, {"https://example.com/", false}});
    EXPECT_NE(state.tab().id, privateId);
    EXPECT_FALSE(state.tab().isPrivate);
}

TEST_F(OpenUrlBridgeTest, HostAnsweringNullOpensNothingAndKeepsListening) {
    MethodChannel host(messenger, OpenUrlBridge::kChannelName, ChannelSide::host);
    int readyCalls = 0;
    host.setMethodCallHandler([&](const MethodCall& call) {
        readyCalls += call.method == "ready";
        return answer(nullptr);
    });
    bridge->start();
    ASSERT_TRUE(iterateUntil([&] { return readyCalls == 1; }));
    EXPECT_EQ(tabs().size(), 1u);

    EXPECT_EQ(runTask(host.invokeMethod("openUrl", "https://later.example/")), nullptr);
    EXPECT_EQ(state.tab().url, "https://later.example/");
}

TEST_F(OpenUrlBridgeTest, FailedReadyOpensNothingWaitingButLaterAddressesStillOpen) {
    struct Case {
        const char* name;
        bool hostListens;
    };
    // No host handler at all, and a host that answers "ready" with an error.
    for (Case c : {Case{"no host", false}, Case{"host error", true}}) {
        SCOPED_TRACE(c.name);
        MemoryPreferenceStore store;
        TestWindow window(store);
        MethodMessenger messenger;
        auto host = std::make_unique<MethodChannel>(messenger, OpenUrlBridge::kChannelName,
                                                    ChannelSide::host);
        if (c.hostListens) {
            host->setMethodCallHandler([](const MethodCall&) -> Task<nlohmann::json> {
                throw MethodCallError("busy", "not now");
            });
        }
        OpenUrlBridge bridge(window.state, messenger);
        bridge.start();
        deliverCallsSentSoFar(messenger);
        EXPECT_EQ(window.state.tabList().tabs().size(), 1u);

        EXPECT_EQ(runTask(host->invokeMethod("openUrl", "https://later.example/")), nullptr);
        EXPECT_EQ(window.state.tab().url, "https://later.example/");
    }
}

TEST_F(OpenUrlBridgeTest, EveryCallIsAnsweredWithNullAndOnlyOpenUrlWithATextActs) {
    MethodChannel host(messenger, OpenUrlBridge::kChannelName, ChannelSide::host);
    host.setMethodCallHandler([](const MethodCall&) { return answer(nlohmann::json::array()); });
    bridge->start();
    deliverCallsSentSoFar(messenger);
    const nlohmann::json ignoredCalls[][2] = {
        {"openUrl", 42},
        {"openUrl", nlohmann::json::array({"https://a.example/"})},
        {"openUrl", nullptr},
        {"openURL", "https://a.example/"},
        {"navigate", "https://a.example/"},
        {"openUrl", "file:///etc/passwd"},
    };
    for (const auto& call : ignoredCalls) {
        SCOPED_TRACE(call[0].dump() + " " + call[1].dump());
        EXPECT_EQ(runTask(host.invokeMethod(call[0].get<std::string>(), call[1])), nullptr);
        EXPECT_EQ(tabs().size(), 1u);
    }
}

TEST_F(OpenUrlBridgeTest, AddressForAWindowThatIsGoneIsDroppedQuietly) {
    OpenUrlHost host(messenger);
    bridge->start();
    deliverCallsSentSoFar(messenger);
    bridge.reset();
    host.open("https://example.com/");
    deliverCallsSentSoFar(messenger);
    EXPECT_EQ(tabs().size(), 1u);
}

}  // namespace
}  // namespace quillfern::test
