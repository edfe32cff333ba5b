#pragma once

#include <gio/gio.h>

namespace quillfern::server {

// A stream between a TLS connection and its socket that refuses a renegotiation the client
// asks for. glib-networking has no switch for it and performs every one (each a handshake's
// worth of work the client can ask for again and again on one connection). After the first
// handshake a client sends handshake records only to renegotiate (TLS 1.2; TLS 1.3 has no
// renegotiation and sends all its records as application data), so once armed the guard fails
// the read that brings one, and the connection ends.
namespace renegotiation_guard {

// A new stream over `base`, which it owns a reference of.
GIOStream* wrap(GSocketConnection* base);
// Called once the first handshake is complete.
void arm(GIOStream* guard);

}  // namespace renegotiation_guard
}  // namespace quillfern::server
