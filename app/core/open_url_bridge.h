#pragma once

#include <string_view>

#include "async/lifetime.h"
#include "async/task.h"
#include "core/browser_home_state.h"
#include "platform/method_channel.h"

namespace quillfern {

// The browser's end of the channel on which the desktop hands over addresses to open. It
// starts listening once the stored state is in; addresses that arrived before wait at the
// host and come back in the answer to "ready". Each accepted address opens in a new normal
// tab.
class OpenUrlBridge {
  public:
    static constexpr const char* kChannelName = "net.quillfern.browser/openUrl";

    OpenUrlBridge(BrowserHomeState& state, MethodMessenger& messenger);

    // Starts listening and asks for the waiting addresses, without waiting for the answer.
    void start();

  private:
    Task<void> _startOpenURLBridge();
    void _openExternalPage(std::string_view url);

    BrowserHomeState& _state;
    MethodChannel _channel;
    // Declared last: it goes first, so that continuations see the bridge gone before the
    // channel and the state.
    Lifetime _lifetime;
};

}  // namespace quillfern
