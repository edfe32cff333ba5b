#pragma once

#include <glib.h>

#include <chrono>
#include <string>

namespace quillfern {

// A failed page load as the browser reports it: a category name that says what went wrong
// ("TIMEOUT", "HOST_LOOKUP", "CONNECT", ...) and the engine's own description.
struct LoadError {
    std::string category;
    std::string description;

    bool operator==(const LoadError&) const = default;
};

// The load an error ended: its address and how long it had been going.
struct LoadAttempt {
    std::string uri;
    std::chrono::steady_clock::duration waited{};
};

// Classifies an error reported by the engine, whichever library raised it (WebKit, libsoup,
// GIO's sockets, resolver or TLS). Unknown domains and codes give "UNKNOWN".
//
// A stop or a newer load ends a load with WebKit's own CANCELLED. GIO's CANCELLED instead
// means that the engine dropped the connection the load was waiting on, which it opened ahead
// of the request: after its own time-out when the connection is never accepted (a host whose
// firewall drops the packets), or at once when setting that connection up failed (a
// certificate refused on https, reported so in place of the certificate error now and then).
// `attempt` tells those apart.
LoadError loadErrorFrom(const GError& error, const LoadAttempt& attempt = {});

// The one line written to the debug log for a failed load.
std::string loadErrorLogLine(const LoadError& error);

}  // namespace quillfern
