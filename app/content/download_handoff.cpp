#include "content/download_handoff.h"

#include <glib.h>

namespace quillfern {

Task<bool> DownloadHandoff::available() {
    try {
        auto answer = co_await _channel.invokeMethod("available");
        co_return answer.is_boolean() && answer.get<bool>();
    } catch (const std::exception& error) {
        g_debug("Download hand-off not available: %s", error.what());
        co_return false;
    }
}

Task<void> DownloadHandoff::send(std::string source, std::string displayName) {
    // Only completion counts: the host's boolean answer says nothing the browser acts on.
    nlohmann::json arguments;
    arguments["source"] = std::move(source);
    arguments["displayName"] = std::move(displayName);
    co_await _channel.invokeMethod("send", std::move(arguments));
}

}  // namespace quillfern
