#include "shell/renderer_choice.h"

#include <glib.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

namespace quillfern {
namespace {

bool softwareRequested() {
    const char* always = g_getenv("LIBGL_ALWAYS_SOFTWARE");
    if (always && *always && std::string_view(always) != "0" &&
        std::string_view(always) != "false") {
        return true;
    }
    const char* gallium = g_getenv("GALLIUM_DRIVER");
    if (!gallium) {
        return false;
    }
    const std::string_view driver(gallium);
    return driver == "llvmpipe" || driver == "softpipe" || driver == "swrast";
}

bool renderNodeOpenable() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD") &&
            access(entry.path().c_str(), R_OK | W_OK) == 0) {
            return true;
        }
    }
    return false;
}

// GTK's own order: Wayland when a compositor is there, unless GDK_BACKEND asks otherwise.
bool drawsThroughX11() {
    const char* backend = g_getenv("GDK_BACKEND");
    if (backend && std::string_view(backend).starts_with("x11")) {
        return true;
    }
    if (backend && std::string_view(backend).starts_with("wayland")) {
        return false;
    }
    return g_getenv("WAYLAND_DISPLAY") == nullptr && g_getenv("DISPLAY") != nullptr;
}

bool xServerRendersDirectly() {
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get())) {
        // GTK will not reach this display either and says so itself.
        return true;
    }
    auto offers = [&](const char* name) {
        const xcb_query_extension_cookie_t cookie =
            xcb_query_extension(connection.get(), std::strlen(name), name);
        std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
            xcb_query_extension_reply(connection.get(), cookie, nullptr), &std::free);
        return reply && reply->present;
    };
    return offers("DRI3") || offers("DRI2");
}

}  // namespace

bool openGlRunsInSoftware(const GlHost& host) {
    if (host.softwareRequested || !host.renderNode) {
        return true;
    }
    return host.x11 && !host.xDirectRendering;
}

GlHost probeGlHost() {
    GlHost host;
    host.softwareRequested = softwareRequested();
    host.renderNode = renderNodeOpenable();
    host.x11 = drawsThroughX11();
    // Only worth a connection when the answer can still change the choice.
    host.xDirectRendering =
        host.x11 && host.renderNode && !host.softwareRequested && xServerRendersDirectly();
    return host;
}

void chooseRenderer() {
    if (g_getenv("GSK_RENDERER") != nullptr) {
        return;
    }
    if (!openGlRunsInSoftware(probeGlHost())) {
        return;
    }
    // Under software OpenGL, GTK's GL renderer has Mesa compile a program for every kind of
    // drawing the window meets (rounded clips, shadows, text...): over a second of a new user's
    // first start. Cairo draws the same window on the CPU without compiling anything, and
    // scrolls and animates as smoothly there (bench/startup/run_renderer_bench.py). GTK reads
    // the variable when it draws its first window, so it must be set before; programs the
    // browser starts inherit it, and they run on the same software OpenGL.
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    g_debug("Drawing with cairo: OpenGL would run in software here");
}

}  // namespace quillfern
