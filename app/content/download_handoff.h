#pragma once

#include <string>

#include "async/task.h"
#include "platform/method_channel.h"

namespace quillfern {

// The browser's end of the channel on which the desktop can take a download over.
class DownloadHandoff {
  public:
    static constexpr const char* kChannelName = "net.quillfern.browser/downloadHandoff";

    explicit DownloadHandoff(MethodMessenger& messenger)
        : _channel(messenger, kChannelName, ChannelSide::browser) {}

    // True only when the host answers exactly true; no handler, an error or any other answer
    // mean it cannot take a download now.
    Task<bool> available();
    // Hands the download over; completes once the host has taken it, throws when it has not.
    Task<void> send(std::string source, std::string displayName);

  private:
    MethodChannel _channel;
};

}  // namespace quillfern
