#include "http/connection_gate.h"

#include <libsoup/soup.h>

#include "http/client_connection.h"

namespace quillfern::server {
namespace {

// Accepts taken from the listening socket per wake-up, so a burst of new connections does not
// keep the main loop from the requests already under way.
constexpr int acceptsPerWakeUp = 64;
// Handshakes under way at once from one address. glib-networking runs each on a thread of GLib's
// shared task pool, which starts with ten and grows slowly (a thread every few hundred ms): a
// crowd from one address that starts handshakes and then stalls would otherwise hold every
// thread, and everyone else's handshakes would wait for the pool to grow.
constexpr int handshakesPerAddress = 4;
// When the process is out of file descriptors, the listening socket stays readable: accepting
// pauses this long instead of spinning.
constexpr guint acceptPauseMs = 200;

std::string remoteAddress(GSocket* socket) {
    GSocketAddress* address = g_socket_get_remote_address(socket, nullptr);
    if (address == nullptr) {
        return {};
    }
    GOwned<GSocketAddress> owned = takeRef(address);
    if (!G_IS_INET_SOCKET_ADDRESS(address)) {
        return {};
    }
    char* text =
        g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(address)));
    std::string result = text;
    g_free(text);
    return result;
}

}  // namespace

ConnectionGate::ConnectionGate(SoupServer* server, GOwned<GSocket> listening,
                               GTlsCertificate* certificate, ConnectionLimits limits)
    : _server(server),
      _listening(std::move(listening)),
      _certificate(certificate != nullptr ? addRef(certificate) : nullptr),
      _limits(limits) {
    g_socket_set_blocking(_listening.get(), FALSE);
    _requestStartedHandler =
        g_signal_connect(server, "request-started", G_CALLBACK(&onRequestStarted), this);
    watchListening();
}

ConnectionGate::~ConnectionGate() {
    g_signal_handler_disconnect(_server, _requestStartedHandler);
    if (_acceptSource != nullptr) {
        g_source_destroy(_acceptSource);
        g_source_unref(_acceptSource);
    }
    if (_resumeTimer != 0) {
        g_source_remove(_resumeTimer);
    }
    if (_retireIdle != 0) {
        g_source_remove(_retireIdle);
    }
    auto connections = std::move(_connections);
    _connections.clear();
    connections.clear();
    _retired.clear();
    g_socket_close(_listening.get(), nullptr);
}

void ConnectionGate::watchListening() {
    _acceptSource = g_socket_create_source(_listening.get(), G_IO_IN, nullptr);
    g_source_set_callback(_acceptSource, G_SOURCE_FUNC(&onAcceptable), this, nullptr);
    g_source_attach(_acceptSource, g_main_context_get_thread_default());
}

gboolean ConnectionGate::onAcceptable(GSocket*, GIOCondition, gpointer self) {
    auto* gate = static_cast<ConnectionGate*>(self);
    for (int i = 0; i < acceptsPerWakeUp; ++i) {
        GError* error = nullptr;
        GSocket* socket = g_socket_accept(gate->_listening.get(), nullptr, &error);
        if (socket != nullptr) {
            gate->accept(takeRef(socket));
            continue;
        }
        const bool wouldBlock = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
        if (!wouldBlock) {
            g_warning("accept: %s", error->message);
        }
        const bool outOfFiles = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TOO_MANY_OPEN_FILES);
        g_error_free(error);
        if (outOfFiles) {
            g_source_unref(gate->_acceptSource);
            gate->_acceptSource = nullptr;
            gate->_resumeTimer = g_timeout_add(acceptPauseMs, &onAcceptResumed, gate);
            return G_SOURCE_REMOVE;
        }
        break;
    }
    return G_SOURCE_CONTINUE;
}

gboolean ConnectionGate::onAcceptResumed(gpointer self) {
    auto* gate = static_cast<ConnectionGate*>(self);
    gate->_resumeTimer = 0;
    gate->watchListening();
    return G_SOURCE_REMOVE;
}

void ConnectionGate::accept(GOwned<GSocket> socket) {
    std::string address = remoteAddress(socket.get());
    if (static_cast<int>(_connections.size()) >= _limits.maxConnections) {
        g_info("%s refused: %d connections open", address.c_str(), _limits.maxConnections);
        g_socket_close(socket.get(), nullptr);
        return;
    }
    int& fromAddress = _perAddress[address];
    if (_limits.maxConnectionsPerAddress > 0 && fromAddress >= _limits.maxConnectionsPerAddress) {
        g_info("%s refused: %d connections open from it", address.c_str(), fromAddress);
        g_socket_close(socket.get(), nullptr);
        return;
    }
    ++fromAddress;
    auto connection = std::make_unique<ClientConnection>(*this, std::move(socket), address);
    ClientConnection* key = connection.get();
    _connections.emplace(key, std::move(connection));
    key->start();
}

void ConnectionGate::handToServer(ClientConnection& connection, GIOStream* stream,
                                  GSocket* socket) {
    GOwned<GSocketAddress> local = takeRef(g_socket_get_local_address(socket, nullptr));
    GOwned<GSocketAddress> remote = takeRef(g_socket_get_remote_address(socket, nullptr));
    if (!local || !remote) {
        connection.close(nullptr);
        return;
    }
    _handingOver = &connection;
    soup_server_accept_iostream(_server, stream, local.get(), remote.get(), nullptr);
    _handingOver = nullptr;
}

void ConnectionGate::onRequestStarted(SoupServer*, SoupServerMessage* message, gpointer self) {
    auto* gate = static_cast<ConnectionGate*>(self);
    // Emitted inside soup_server_accept_iostream, for the one request each hand-over carries.
    if (gate->_handingOver != nullptr) {
        gate->_handingOver->adopt(message);
    }
}

void ConnectionGate::retire(ClientConnection& connection) {
    const auto found = _connections.find(&connection);
    if (found == _connections.end()) {
        return;  // the gate is being destroyed
    }
    const auto count = _perAddress.find(connection.address());
    if (count != _perAddress.end() && --count->second <= 0) {
        _perAddress.erase(count);
    }
    // Destroyed later: this is called from the connection's own callbacks.
    _retired.emplace(found->first, std::move(found->second));
    _connections.erase(found);
    if (_retireIdle == 0) {
        _retireIdle = g_idle_add(&onRetired, this);
    }
}

bool ConnectionGate::claimHandshake(ClientConnection& connection) {
    if (_limits.maxConnectionsPerAddress == 0) {
        return true;  // no limits per address at all
    }
    int& under = _handshaking[connection.address()];
    if (under < handshakesPerAddress) {
        ++under;
        return true;
    }
    _waitingForHandshake[connection.address()].push_back(&connection);
    return false;
}

void ConnectionGate::endHandshake(ClientConnection& connection) {
    const std::string& address = connection.address();
    const auto waiting = _waitingForHandshake.find(address);
    if (waiting != _waitingForHandshake.end()) {
        // The slot passes straight to the next connection of the same address.
        ClientConnection* next = waiting->second.front();
        waiting->second.pop_front();
        if (waiting->second.empty()) {
            _waitingForHandshake.erase(waiting);
        }
        next->startHandshake();
        return;
    }
    const auto under = _handshaking.find(address);
    if (under != _handshaking.end() && --under->second <= 0) {
        _handshaking.erase(under);
    }
}

void ConnectionGate::forgetWaiting(ClientConnection& connection) {
    const auto waiting = _waitingForHandshake.find(connection.address());
    if (waiting == _waitingForHandshake.end()) {
        return;
    }
    std::erase(waiting->second, &connection);
    if (waiting->second.empty()) {
        _waitingForHandshake.erase(waiting);
    }
}

gboolean ConnectionGate::onRetired(gpointer self) {
    auto* gate = static_cast<ConnectionGate*>(self);
    gate->_retireIdle = 0;
    auto retired = std::move(gate->_retired);
    gate->_retired.clear();
    return G_SOURCE_REMOVE;
}

}  // namespace quillfern::server
