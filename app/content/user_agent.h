#pragma once

namespace quillfern {

// The engine has no content-mode setting; a site tells desktop from mobile visitors by the user
// agent. The recommended mode keeps the engine's own agent (a desktop one on Linux); the two
// explicit modes send what Safari sends on a Mac and on an iPhone, the agents that sites know
// best for this engine.
inline constexpr const char* kDesktopUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/18.0 Safari/605.1.15";
inline constexpr const char* kMobileUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
    "Gecko) Version/18.0 Mobile/15E148 Safari/604.1";

}  // namespace quillfern
