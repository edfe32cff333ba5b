#include "content/profile_web_context.h"

#include <memory>

namespace quillfern {
namespace {

// Measured with bench/session (200 navigations across 20 tabs): after all of them the web
// processes held 2.5 to 3.3 times what they held after the first 10 without a limit, 1.5 to 1.9
// times with this one. What remains is a second web process from the second tab on: the engine's
// process cache, which keeps a closed view's process for five minutes for a later view of the
// same site (per process no growth). The document-browser cache model turns that cache off
// (tree 1.01-1.08x instead of 1.26-1.28x) but then every tab switch starts a web process: 1.0 to
// 1.1 s from the key to the page's request instead of 0.1 to 0.2 s; so the engine's default model
// stays.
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
