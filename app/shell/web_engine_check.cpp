#include "shell/web_engine_check.h"

#include <webkit/webkit.h>

#include <stdexcept>
#include <string>

#include "async/g_object_ptr.h"

namespace quillfern {

Task<void> checkWebEngine() {
    if (webkit_get_major_version() != WEBKIT_MAJOR_VERSION) {
        throw std::runtime_error("WebKitGTK " + std::to_string(webkit_get_major_version()) +
                                 " is loaded, the browser was built for " +
                                 std::to_string(WEBKIT_MAJOR_VERSION));
    }
    // An ephemeral session touches no profile files, so the check leaves nothing behind.
    auto session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    if (!session) {
        throw std::runtime_error("the web engine cannot create a network session");
    }
    co_return;
}

}  // namespace quillfern
