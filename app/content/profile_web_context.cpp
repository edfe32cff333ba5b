#include "content/profile_web_context.h"

#include <memory>

namespace quillfern {
namespace {

// Measured with bench/session (200 navigations across 20 tabs): after all of them the web
// processes held 2.5 to 3.3 times what they held after the first 10 without a limit, 1.5 to 1.9
// times with this one. The engine's default cache model stays: the document-browser model turns
// the web-process cache off, so every tab switch would start a web process (1.0 to 1.1 s from
// the key to the page's request instead of 0.1 to 0.2 s). The second web process that cache
// used to keep from the second tab on is avoided by the page host, which makes a tab's view in
// the web process of the page left when both are of one origin.
constexpr unsigned kWebProcessMemoryLimitMiB = 150;
// How often a web process looks at its size, in seconds (the engine's default is 30).
constexpr double kMemoryPollSeconds = 2;

}  // namespace

GObjectPtr<WebKitWebContext> openProfileWebContext() {
    std::unique_ptr<WebKitMemoryPressureSettings, decltype(&webkit_memory_pressure_settings_free)>
        pressure(webkit_memory_pressure_settings_new(), &webkit_memory_pressure_settings_free);
    webkit_memory_pressure_settings_set_memory_limit(pressure.get(), kWebProcessMemoryLimitMiB);
    webkit_memory_pressure_settings_set_poll_interval(pressure.get(), kMemoryPollSeconds);
    return GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(g_object_new(
        WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure.get(), nullptr)));
}

}  // namespace quillfern
