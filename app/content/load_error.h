#pragma once

#include <glib.h>

#include <string>

namespace quillfern {

// A failed page load as the browser reports it: a category name that says what went wrong
// ("TIMEOUT", "HOST_LOOKUP", "CONNECT", ...) and the engine's own description.
struct LoadError {
    std::string category;
    std::string description;

    bool operator==(const LoadError&) const = default;
};

// Classifies an error reported by the engine, whichever library raised it (WebKit, libsoup,
// GIO's sockets, resolver or TLS). Unknown domains and codes give "UNKNOWN".
LoadError loadErrorFrom(const GError& error);

// The one line written to the debug log for a failed load.
std::string loadErrorLogLine(const LoadError& error);

}  // namespace quillfern
