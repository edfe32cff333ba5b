#pragma once

#include <string>

namespace quillfern::server {

// The TLS versions and cipher suites the service offers, as a GnuTLS priority string. GnuTLS's
// own default still offers TLS 1.0 and 1.1, CBC suites and key exchanges without forward
// secrecy; a public service offers TLS 1.2 and 1.3 with forward-secret AEAD suites only, in
// the server's order of preference.
class TlsPolicy {
  public:
    static constexpr const char* defaultPriority =
        "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-256-GCM:+AES-128-GCM:"
        "+CHACHA20-POLY1305:-MAC-ALL:+AEAD:-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:%SERVER_PRECEDENCE";

    // Makes `priority` the one of every TLS connection of this process. Call it before the
    // first TLS connection (glib-networking reads it once); throws std::runtime_error naming
    // the part GnuTLS does not understand.
    static void apply(const std::string& priority);
};

}  // namespace quillfern::server
