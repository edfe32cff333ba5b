#pragma once

#include "async/task.h"

namespace quillfern {

// Makes sure the web engine the browser was built against is the one loaded and can hold a
// session: a library of another major version, or one that cannot set up networking, would
// only show up later as blank pages. Throws `std::runtime_error` saying what is wrong.
Task<void> checkWebEngine();

}  // namespace quillfern
