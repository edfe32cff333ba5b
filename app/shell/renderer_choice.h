#pragma once

namespace quillfern {

// What decides whether OpenGL would run on a GPU or in software (Mesa's llvmpipe).
struct GlHost {
    // LIBGL_ALWAYS_SOFTWARE, or GALLIUM_DRIVER naming one of Mesa's software drivers.
    bool softwareRequested = false;
    // A GPU render node (/dev/dri/renderD*) this user may open: no driver, no node.
    bool renderNode = false;
    // GTK will draw through an X server rather than a Wayland compositor.
    bool x11 = false;
    // The X server offers direct rendering (DRI3 or DRI2); Xvfb, Xvnc and Xephyr do not, and
    // OpenGL on them runs in software whatever the machine has.
    bool xDirectRendering = false;
};

bool openGlRunsInSoftware(const GlHost& host);

// Reads the environment, /dev/dri and, on X11, the X server's extensions.
GlHost probeGlHost();

// Picks GTK's cairo renderer where OpenGL would run in software, and leaves GTK's own choice
// everywhere else. Must run before the first window is drawn; a renderer the user named in
// GSK_RENDERER is never overridden.
void chooseRenderer();

}  // namespace quillfern
