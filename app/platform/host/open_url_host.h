#pragma once

#include <string>
#include <vector>

#include "async/lifetime.h"
#include "async/task.h"
#include "platform/method_channel.h"

namespace quillfern {

// The desktop's end of the open-URL channel. Addresses the desktop asks the browser to open
// (the command line of this launch or of a later one) are kept until the browser says "ready"
// and returned in its answer; after that each one is sent at once with "openUrl".
class OpenUrlHost {
  public:
    explicit OpenUrlHost(MethodMessenger& messenger);

    // Hands one address to the browser, now or once it is ready. The browser decides whether
    // it opens it.
    void open(std::string address);

  private:
    Task<nlohmann::json> answer(const MethodCall& call);
    Task<void> send(std::string address);

    MethodChannel _channel;
    std::vector<std::string> _waiting;
    bool _ready = false;
    Lifetime _lifetime;
};

}  // namespace quillfern
