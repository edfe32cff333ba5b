#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "http/g_owned.h"
#include "http/http_exchange.h"

typedef struct _SoupServerMessage SoupServerMessage;

namespace quillfern::server {

class ConnectionGate;

// One client connection from accept to close. It lives in phases, each with its own limit:
// the TLS handshake, reading a request (its header, then its body), the worker's answer (no
// limit: the client is not at fault), writing the answer, and waiting idle for the next
// request. A request's header and body go to SoupServer; everything else happens here, so a
// connection is closed as soon as its peer closes it, a limit passes, or a body is too large.
class ClientConnection {
  public:
    ClientConnection(ConnectionGate& gate, GOwned<GSocket> socket, std::string address);
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;
    ~ClientConnection();

    const std::string& address() const { return _address; }
    void start();
    // SoupServer began a request on this connection: `message` is it.
    void adopt(SoupServerMessage* message);
    // Closes at once (time-outs, the server stopping).
    void close(const char* why);
    // The gate gave this connection a handshake slot.
    void startHandshake();

  private:
    enum class Phase { handshake, request, working, answering, idle, refusing, closed };
    enum class Hello { incomplete, complete, notTls };

    void watchSocket();
    void stopWatching();
    void setDeadline(int seconds);
    void clearDeadline();
    Hello clientHello() const;
    static gboolean onRecheck(gpointer self);
    void handToServer();
    void releaseMessage();
    GOwned<GIOStream> takeBackFromServer();
    void refuse(const HttpResponse& response);
    void onReadable();

    static gboolean onSocketReady(GSocket*, GIOCondition, gpointer self);
    static gboolean onDeadline(gpointer self);
    static void onHandshaken(GObject* source, GAsyncResult* result, gpointer self);
    static void onGotHeaders(SoupServerMessage*, gpointer self);
    static void onGotChunk(SoupServerMessage*, GBytes*, gpointer self);
    static void onGotBody(SoupServerMessage*, gpointer self);
    static void onWroteHeaders(SoupServerMessage*, gpointer self);
    static void onWroteBodyData(SoupServerMessage*, guint, gpointer self);
    static void onWroteBody(SoupServerMessage*, gpointer self);
    static void onDisconnected(SoupServerMessage*, gpointer self);

    ConnectionGate& _gate;
    GOwned<GSocket> _socket;
    std::string _address;
    GOwned<GIOStream> _guard;   // under the TLS connection
    GOwned<GIOStream> _stream;  // the TLS connection, or the plain one
    GOwned<GCancellable> _handshakeCancellable;
    GOwned<SoupServerMessage> _message;  // while SoupServer holds the connection
    Phase _phase = Phase::handshake;
    GSource* _watch = nullptr;
    GSource* _deadline = nullptr;
    GSource* _recheck = nullptr;
    bool _waitingForSlot = false;
    bool _handshakePending = false;
    bool _takingBack = false;
    // Outlives the connection in a pending handshake's callback, which then sees it is gone.
    std::shared_ptr<ClientConnection*> _alive = std::make_shared<ClientConnection*>(this);
};

}  // namespace quillfern::server
