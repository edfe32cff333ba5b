#pragma once

#include <webkit/webkit.h>

#include "async/g_object_ptr.h"

namespace quillfern {

// The web context of a window's views (normal and private ones). Only one view lives at a
// time, yet over a long session the engine's web processes keep what they once held (memory
// cache, back-forward cache, compiled scripts) and a cached process beside the current one.
// With a memory limit set, a web process that passes a third of it starts releasing those
// caches and collecting garbage, harder past half of it. No kill threshold is set: the engine
// never ends a web process for its size, so the page on screen is never reloaded; what the
// limit costs is that pages left earlier come back from the HTTP cache instead of memory.
GObjectPtr<WebKitWebContext> openProfileWebContext();

}  // namespace quillfern
