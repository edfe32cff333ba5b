#pragma once

namespace quillfern::server {

// What one client connection may cost the server. The times follow common web servers'
// defaults (Apache's mod_reqtimeout and KeepAliveTimeout, nginx's client_*_timeout): long
// enough for a phone on a slow link, short enough that idle or stalled connections cannot pile
// up. Every value can be set on the command line of `serve`.
struct ConnectionLimits {
    int handshakeSeconds = 10;  // from accept to a finished TLS handshake
    int headerSeconds = 20;     // for a request's complete header
    int bodySeconds = 20;       // the longest pause while a body arrives or an answer leaves
    // Idle between two requests on one connection: nginx's 75 s, so that a client syncing in
    // bursts keeps its connection (Apache's 5 s made most of a sync's first requests pay a
    // new handshake). A client that closes is noticed at once whatever this is.
    int keepAliveSeconds = 75;
    int maxConnections = 1000;  // open at once; the systemd unit's LimitNOFILE fits it
    // Open at once from one client address; 0: no limit per address at all, neither this nor
    // the one on handshakes under way (behind a proxy, every connection comes from the proxy).
    int maxConnectionsPerAddress = 32;
};

}  // namespace quillfern::server
