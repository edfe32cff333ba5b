#include "http/client_connection.h"

#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>

#include "http/api_router.h"
#include "http/connection_gate.h"
#include "http/renegotiation_guard.h"
#include "protocol/json_body.h"

namespace quillfern::server {
namespace {

// After refusing a body, the rest of what the client sends is read and dropped for a while:
// closing with unread data makes the kernel reset the connection, and the client may lose the
// answer before it reads it.
constexpr int lingerSeconds = 5;

constexpr guint8 tlsHandshakeRecord = 22;
constexpr int recordHeaderBytes = 5;
// How soon to look again at a ClientHello still arriving.
constexpr guint recheckMs = 20;

// `source` with its callback, on this thread's main context; the caller keeps the reference.
GSource* attached(GSource* source, GSourceFunc callback, gpointer data) {
    g_source_set_callback(source, callback, data, nullptr);
    g_source_attach(source, g_main_context_get_thread_default());
    return source;
}

void drop(GSource*& source) {
    if (source != nullptr) {
        g_source_destroy(source);
        g_source_unref(source);
        source = nullptr;
    }
}

bool keepsAlive(SoupServerMessage* message) {
    if (soup_server_message_get_http_version(message) != SOUP_HTTP_1_1) {
        return false;
    }
    return !soup_message_headers_header_contains(soup_server_message_get_request_headers(message),
                                                 "Connection", "close") &&
           !soup_message_headers_header_contains(soup_server_message_get_response_headers(message),
                                                 "Connection", "close");
}

// The answer to a request whose body is not read, with the headers every answer carries.
std::string refusalText(const HttpResponse& response) {
    std::string text = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       soup_status_get_phrase(response.status) + "\r\n";
    text += "Server: quillfern-account-server\r\n";
    text += "Content-Type: " + response.contentType + "\r\n";
    text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    text += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n";
    for (const auto& [name, value] : response.headers) {
        text += name + ": " + value + "\r\n";
    }
    return text + "\r\n" + response.body;
}

}  // namespace

ClientConnection::ClientConnection(ConnectionGate& gate, GOwned<GSocket> socket,
                                   std::string address)
    : _gate(gate), _socket(std::move(socket)), _address(std::move(address)) {}

ClientConnection::~ClientConnection() {
    _alive.reset();
    _handshakePending = false;
    close(nullptr);
}

void ClientConnection::start() {
    g_socket_set_option(_socket.get(), IPPROTO_TCP, TCP_NODELAY, TRUE, nullptr);
    if (_gate.certificate() == nullptr) {
        _stream =
            takeRef(G_IO_STREAM(g_socket_connection_factory_create_connection(_socket.get())));
        handToServer();
        return;
    }
    // The handshake starts with the client's first bytes: until then the connection costs no
    // thread, however many there are.
    _phase = Phase::handshake;
    setDeadline(_gate.limits().handshakeSeconds);
    watchSocket();
}

void ClientConnection::watchSocket() {
    stopWatching();
    _watch = attached(g_socket_create_source(_socket.get(), G_IO_IN, nullptr),
                      G_SOURCE_FUNC(&onSocketReady), this);
}

void ClientConnection::stopWatching() {
    drop(_watch);
}

void ClientConnection::setDeadline(int seconds) {
    clearDeadline();
    _deadline =
        attached(g_timeout_source_new_seconds(static_cast<guint>(seconds)), &onDeadline, this);
}

void ClientConnection::clearDeadline() {
    drop(_deadline);
}

gboolean ClientConnection::onDeadline(gpointer self) {
    auto* connection = static_cast<ClientConnection*>(self);
    static constexpr const char* limitNames[] = {"handshake",  "request", "working", "answer",
                                                 "keep-alive", "refusal", "closed"};
    connection->close(limitNames[static_cast<int>(connection->_phase)]);
    return G_SOURCE_REMOVE;
}

gboolean ClientConnection::onSocketReady(GSocket*, GIOCondition, gpointer self) {
    static_cast<ClientConnection*>(self)->onReadable();
    return G_SOURCE_CONTINUE;
}

void ClientConnection::onReadable() {
    const int fd = g_socket_get_fd(_socket.get());
    if (_phase == Phase::refusing) {
        char discarded[16384];
        const ssize_t got = recv(fd, discarded, sizeof discarded, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            close(nullptr);
        }
        return;
    }
    guint8 next = 0;
    const ssize_t got = recv(fd, &next, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (got <= 0) {
        close(nullptr);  // the client closed (or reset) the connection
        return;
    }
    stopWatching();
    if (_phase != Phase::handshake) {
        handToServer();
        return;
    }
    switch (clientHello()) {
        case Hello::notTls:
            close("not TLS");
            return;
        case Hello::incomplete:
            // The watch would fire again at once for the bytes already there: look again soon.
            _recheck = attached(g_timeout_source_new(recheckMs), &onRecheck, this);
            return;
        case Hello::complete:
            break;
    }
    if (_gate.claimHandshake(*this)) {
        startHandshake();
    } else {
        _waitingForSlot = true;
    }
}

gboolean ClientConnection::onRecheck(gpointer self) {
    auto* connection = static_cast<ClientConnection*>(self);
    g_source_unref(connection->_recheck);
    connection->_recheck = nullptr;
    connection->watchSocket();
    return G_SOURCE_REMOVE;
}

// The handshake takes a thread until it ends; starting it only once the client's first record
// (its ClientHello) is in full keeps a client that sends it slowly from holding one.
ClientConnection::Hello ClientConnection::clientHello() const {
    const int fd = g_socket_get_fd(_socket.get());
    guint8 header[recordHeaderBytes];
    const ssize_t got = recv(fd, header, sizeof header, MSG_PEEK | MSG_DONTWAIT);
    if (got >= 1 && header[0] != tlsHandshakeRecord) {
        return Hello::notTls;
    }
    if (got < recordHeaderBytes) {
        return Hello::incomplete;
    }
    int queued = 0;
    if (ioctl(fd, FIONREAD, &queued) != 0) {
        return Hello::complete;  // the handshake itself will tell
    }
    const int record = recordHeaderBytes + ((header[3] << 8) | header[4]);
    return queued >= record ? Hello::complete : Hello::incomplete;
}

void ClientConnection::startHandshake() {
    _waitingForSlot = false;
    _guard = takeRef(
        renegotiation_guard::wrap(g_socket_connection_factory_create_connection(_socket.get())));
    static const char* const protocols[] = {"http/1.1", "http/1.0", nullptr};
    GError* error = nullptr;
    auto* tls = static_cast<GIOStream*>(g_initable_new(
        g_tls_backend_get_server_connection_type(g_tls_backend_get_default()), nullptr, &error,
        "base-io-stream", _guard.get(), "certificate", _gate.certificate(),
        // No client certificates, so no trust store: without this each connection would load
        // the system's certificate bundle.
        "database", nullptr, "authentication-mode", G_TLS_AUTHENTICATION_NONE,
        "require-close-notify", FALSE, "advertised-protocols", protocols, nullptr));
    if (tls == nullptr) {
        g_warning("TLS: %s", error->message);
        g_error_free(error);
        _gate.endHandshake(*this);
        close(nullptr);
        return;
    }
    _stream = takeRef(tls);
    _handshakeCancellable = takeRef(g_cancellable_new());
    _handshakePending = true;
    // glib-networking runs the handshake on a thread of its own: the main loop never waits on
    // a client's handshake, and handshakes use as many cores as arrive at once.
    g_tls_connection_handshake_async(G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT,
                                     _handshakeCancellable.get(), &onHandshaken,
                                     new std::weak_ptr<ClientConnection*>(_alive));
}

void ClientConnection::onHandshaken(GObject* source, GAsyncResult* result, gpointer data) {
    auto* alive = static_cast<std::weak_ptr<ClientConnection*>*>(data);
    const std::shared_ptr<ClientConnection*> self = alive->lock();
    delete alive;
    GError* error = nullptr;
    const gboolean done =
        g_tls_connection_handshake_finish(G_TLS_CONNECTION(source), result, &error);
    if (self == nullptr) {
        g_clear_error(&error);
        return;  // the server stopped meanwhile
    }
    ClientConnection* connection = *self;
    connection->_handshakePending = false;
    connection->_gate.endHandshake(*connection);
    if (error != nullptr) {
        g_info("%s: TLS handshake failed: %s", connection->_address.c_str(), error->message);
        g_error_free(error);
    }
    if (connection->_phase == Phase::closed) {
        connection->_gate.retire(*connection);
        return;
    }
    if (!done) {
        connection->close(nullptr);
        return;
    }
    renegotiation_guard::arm(connection->_guard.get());
    connection->handToServer();
}

void ClientConnection::handToServer() {
    _phase = Phase::request;
    setDeadline(_gate.limits().headerSeconds);
    _gate.handToServer(*this, _stream.get(), _socket.get());
}

void ClientConnection::adopt(SoupServerMessage* message) {
    _message = addRef(message);
    g_signal_connect(message, "got-headers", G_CALLBACK(&onGotHeaders), this);
    g_signal_connect(message, "got-chunk", G_CALLBACK(&onGotChunk), this);
    g_signal_connect(message, "got-body", G_CALLBACK(&onGotBody), this);
    g_signal_connect(message, "wrote-headers", G_CALLBACK(&onWroteHeaders), this);
    g_signal_connect(message, "wrote-body-data", G_CALLBACK(&onWroteBodyData), this);
    g_signal_connect(message, "wrote-body", G_CALLBACK(&onWroteBody), this);
    g_signal_connect(message, "disconnected", G_CALLBACK(&onDisconnected), this);
}

void ClientConnection::releaseMessage() {
    if (_message) {
        g_signal_handlers_disconnect_by_data(_message.get(), this);
        _message.reset();
    }
}

GOwned<GIOStream> ClientConnection::takeBackFromServer() {
    if (!_message) {
        return nullptr;
    }
    _takingBack = true;
    // SoupServer's wrapper of our stream; dropping it leaves our stream open.
    GOwned<GIOStream> wrapper = takeRef(soup_server_message_steal_connection(_message.get()));
    _takingBack = false;
    releaseMessage();
    return wrapper;
}

void ClientConnection::onGotHeaders(SoupServerMessage* message, gpointer self) {
    auto* connection = static_cast<ClientConnection*>(self);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    const SoupEncoding encoding = soup_message_headers_get_encoding(headers);
    // Judged from the header alone: a body over the cap is never read, so it never reaches
    // memory, and its sender learns it before sending it.
    if (encoding != SOUP_ENCODING_NONE && encoding != SOUP_ENCODING_CONTENT_LENGTH) {
        connection->refuse(ApiRouter::refusal(411, "length_required"));
    } else if (encoding == SOUP_ENCODING_CONTENT_LENGTH &&
               static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)) >
                   BodyLimits::maxApiBytes) {
        connection->refuse(ApiRouter::refusal(413, "body_too_large"));
    } else {
        connection->setDeadline(connection->_gate.limits().bodySeconds);
    }
}

void ClientConnection::onGotChunk(SoupServerMessage*, GBytes*, gpointer self) {
    auto* connection = static_cast<ClientConnection*>(self);
    connection->setDeadline(connection->_gate.limits().bodySeconds);
}

void ClientConnection::onGotBody(SoupServerMessage*, gpointer self) {
    auto* connection = static_cast<ClientConnection*>(self);
    connection->_phase = Phase::working;
    connection->clearDeadline();
}

void ClientConnection::onWroteHeaders(SoupServerMessage*, gpointer self) {
    auto* connection = static_cast<ClientConnection*>(self);
    connection->_phase = Phase::answering;
    connection->setDeadline(connection->_gate.limits().bodySeconds);
}

void ClientConnection::onWroteBodyData(SoupServerMessage*, guint, gpointer self) {
    auto* connection = static_cast<ClientConnection*>(self);
    connection->setDeadline(connection->_gate.limits().bodySeconds);
}

void ClientConnection::onWroteBody(SoupServerMessage* message, gpointer self) {
    auto* connection = static_cast<ClientConnection*>(self);
    if (!keepsAlive(message)) {
        return;  // SoupServer closes it once the answer is out
    }
    // The answer is written in full; the connection waits for the next request here.
    connection->takeBackFromServer();
    connection->_phase = Phase::idle;
    connection->setDeadline(connection->_gate.limits().keepAliveSeconds);
    connection->watchSocket();
}

void ClientConnection::onDisconnected(SoupServerMessage*, gpointer self) {
    auto* connection = static_cast<ClientConnection*>(self);
    if (connection->_takingBack) {
        return;
    }
    // SoupServer closed the stream (the answer is out on a connection that does not stay, or
    // the request was broken).
    connection->releaseMessage();
    connection->close(nullptr);
}

void ClientConnection::refuse(const HttpResponse& response) {
    GOwned<GIOStream> wrapper = takeBackFromServer();
    _phase = Phase::refusing;
    const std::string text = refusalText(response);
    GOutputStream* out = g_io_stream_get_output_stream(_stream.get());
    // A fresh connection's send buffer takes these few hundred bytes at once; a client that
    // does not read them is not waited for.
    g_pollable_output_stream_write_nonblocking(G_POLLABLE_OUTPUT_STREAM(out), text.data(),
                                               text.size(), nullptr, nullptr);
    g_socket_shutdown(_socket.get(), FALSE, TRUE, nullptr);
    g_info("%s refused: %d", _address.c_str(), response.status);
    setDeadline(lingerSeconds);
    watchSocket();
}

void ClientConnection::close(const char* why) {
    if (_phase == Phase::closed) {
        return;
    }
    if (why != nullptr) {
        g_info("%s: closing, %s limit passed", _address.c_str(), why);
    }
    _phase = Phase::closed;
    stopWatching();
    clearDeadline();
    drop(_recheck);
    if (_waitingForSlot) {
        _waitingForSlot = false;
        _gate.forgetWaiting(*this);
    }
    takeBackFromServer();
    if (_handshakeCancellable) {
        g_cancellable_cancel(_handshakeCancellable.get());
    }
    // The socket itself, not the TLS stream: closing TLS would write to a client that may not
    // be reading.
    g_socket_close(_socket.get(), nullptr);
    if (!_handshakePending) {
        _gate.retire(*this);
    }
}

}  // namespace quillfern::server
