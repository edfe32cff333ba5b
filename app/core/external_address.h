#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillfern {

// An address the desktop asked the browser to open, in the normalised form it is opened with;
// none when it is not one the browser opens for others: longer than 4096 characters (counted
// as UTF-16 code units), not a URI, a scheme other than http or https, no host, or a user
// name (with or without password) before the host.
std::optional<std::string> acceptedExternalAddress(std::string_view text);

}  // namespace quillfern
