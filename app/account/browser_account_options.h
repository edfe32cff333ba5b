#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace quillfern {

// How the client reaches the service. The shipped browser uses the defaults: the build's
// account origin, the system's trust store and 8-second limits. Tests point it at their own
// HTTPS server and certificate authority; there is no way to switch certificate checks off.
struct BrowserAccountOptions {
    std::string origin;                           // empty: the build setting
    std::optional<std::filesystem::path> caFile;  // PEM bundle trusted instead of the system's
    std::chrono::milliseconds headTimeout{8000};
    std::chrono::milliseconds idleTimeout{8000};
};

}  // namespace quillfern
