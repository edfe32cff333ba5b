#pragma once

#include <string>

namespace quillfern {

// Whether a web view may follow a navigation to `uri`: only web addresses (http, https) are
// followed. Every other scheme (about, data, blob, file, javascript, mailto, tel, other
// applications' schemes) and a missing address are refused, silently and without handing the
// address to the desktop, in main frames and sub-frames alike.
bool isNavigationAllowed(const std::string& uri);

}  // namespace quillfern
