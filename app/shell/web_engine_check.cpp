/*
 * Compares the major version of the WebKitGTK library loaded at run time with the one in the
 * headers at build time, and throws on a mismatch.
 */
#include "shell/web_engine_check.h"

#include <webkit/webkit.h>

#include <stdexcept>
#include <string>

namespace quillfern {

Task<void> checkWebEngine() {
    if (webkit_get_major_version() != WEBKIT_MAJOR_VERSION) {
        throw std::runtime_error("WebKitGTK " + std::to_string(webkit_get_major_version()) +
                                 " is loaded, the browser was built for " +
                                 std::to_string(WEBKIT_MAJOR_VERSION));
    }
    co_return;
}

}  // namespace quillfern
