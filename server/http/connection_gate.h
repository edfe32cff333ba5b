#pragma once

#include <gio/gio.h>

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "http/connection_limits.h"
#include "http/g_owned.h"

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace quillfern::server {

class ClientConnection;

// Accepts the listening socket's connections and keeps each one within its limits: it refuses
// connections beyond the caps at once, runs the TLS handshake off the main loop, and hands the
// connection to SoupServer for one request at a time. Between requests the connection is the
// gate's again, so a client that closes an idle connection, or stays away too long, frees it
// at once: SoupServer on its own never noticed a keep-alive connection the client had closed.
class ConnectionGate {
  public:
    // `certificate` null: plain HTTP (behind a reverse proxy).
    ConnectionGate(SoupServer* server, GOwned<GSocket> listening, GTlsCertificate* certificate,
                   ConnectionLimits limits);
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;
    ~ConnectionGate();

    const ConnectionLimits& limits() const { return _limits; }
    GTlsCertificate* certificate() const { return _certificate.get(); }
    std::size_t openConnections() const { return _connections.size(); }

    // Lets SoupServer read and answer one request on `stream`.
    void handToServer(ClientConnection& connection, GIOStream* stream, GSocket* socket);
    // The connection is closed; it is destroyed once the main loop is back.
    void retire(ClientConnection& connection);

    // A handshake takes a thread until the client has sent its part: one address may have a
    // few under way at once, the rest of its connections wait. True: start it now; false:
    // the gate starts it later (ClientConnection::startHandshake).
    bool claimHandshake(ClientConnection& connection);
    void endHandshake(ClientConnection& connection);
    // A waiting connection closed.
    void forgetWaiting(ClientConnection& connection);

  private:
    static gboolean onAcceptable(GSocket*, GIOCondition, gpointer self);
    static gboolean onAcceptResumed(gpointer self);
    static void onRequestStarted(SoupServer*, SoupServerMessage* message, gpointer self);
    static gboolean onRetired(gpointer self);
    void watchListening();
    void accept(GOwned<GSocket> socket);

    SoupServer* _server;
    GOwned<GSocket> _listening;
    GOwned<GTlsCertificate> _certificate;
    ConnectionLimits _limits;
    GSource* _acceptSource = nullptr;
    guint _resumeTimer = 0;
    guint _retireIdle = 0;
    gulong _requestStartedHandler = 0;
    ClientConnection* _handingOver = nullptr;
    std::map<ClientConnection*, std::unique_ptr<ClientConnection>> _connections;
    std::map<ClientConnection*, std::unique_ptr<ClientConnection>> _retired;
    std::map<std::string, int> _perAddress;
    std::map<std::string, int> _handshaking;
    std::map<std::string, std::deque<ClientConnection*>> _waitingForHandshake;
};

}  // namespace quillfern::server
