#pragma once

#include "async/task.h"

namespace quillfern {

// Makes sure the web engine the browser was built against is the one loaded: a library of
// another major version would only show up later as blank pages. Throws `std::runtime_error`
// saying what is wrong. Creates nothing of the engine's own (no session, no process), so it
// costs start-up nothing; the profile's session is made once, by the window.
Task<void> checkWebEngine();

}  // namespace quillfern
