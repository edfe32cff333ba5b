/*
 * Validates a GnuTLS priority string and, when GnuTLS parses it, publishes it through the
 * environment variable the glib-networking backend reads.
 */
#include "http/tls_policy.h"

#include <glib.h>
#include <gnutls/gnutls.h>

#include <stdexcept>

namespace quillfern::server {

void TlsPolicy::apply(const std::string& priority) {
    gnutls_priority_t parsed = nullptr;
    const char* wrong = nullptr;
    // The string is parsed only to check it, and `wrong` points at the first part GnuTLS rejected.
    if (gnutls_priority_init2(&parsed, priority.c_str(), &wrong, 0) != GNUTLS_E_SUCCESS) {
        throw std::runtime_error("--tls-priority: GnuTLS does not take it from \"" +
                                 std::string(wrong != nullptr ? wrong : priority.c_str()) + "\"");
    }
    // The parsed priority is not kept; only the string travels on.
    gnutls_priority_deinit(parsed);
    // glib-networking's GnuTLS backend takes its priority from here alone.
    g_setenv("G_TLS_GNUTLS_PRIORITY", priority.c_str(), TRUE);
}

}  // namespace quillfern::server
