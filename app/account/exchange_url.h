#pragma once

#include <optional>
#include <string>

namespace quillfern {

// The single-sign-on exchange address the service hands out, accepted only when it leads to the
// exchange endpoint on the service's own origin: https, the origin's host and port, the exact
// path, no fragment and no user information. The query (the opaque ticket) is not examined.
// Gives the address in normal written form, or none when any test fails.
std::optional<std::string> acceptedExchangeUrl(const std::string& candidate,
                                               const std::string& origin);

}  // namespace quillfern
