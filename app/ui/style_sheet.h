#pragma once

namespace quillfern {

// Adds a style sheet to the default display's styles, once per process however often it is
// asked for; each view installs its own sheet when it is first built.
void installStyleSheetOnce(const char* css);

}  // namespace quillfern
