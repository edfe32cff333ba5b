#pragma once

#include <string>

namespace quillfern {

// The built-in rule list that blocks four advertising and analytics networks when loaded by
// another site, in WebKit's content-blocker JSON form. Built on first use, then the same text.
const std::string& basicBlockers();

}  // namespace quillfern
