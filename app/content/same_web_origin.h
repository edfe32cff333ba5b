#pragma once

#include <string>

namespace quillfern {

// Whether two addresses are web addresses (http, https) of one origin: the same scheme, host
// and port, the scheme's default port counting as written. Anything else, an address that does
// not parse included, is no match.
bool isSameWebOrigin(const std::string& first, const std::string& second);

}  // namespace quillfern
