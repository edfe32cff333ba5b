/*
 * Acts as an HTTP proxy on a free IPv4 loopback port that never contacts the network: each
 * connection carries one request, whose target is logged and given a canned answer. CONNECT gets
 * 502 so tunnels fail, a target set with setPage gets that HTML, a target ending in ".js" gets a
 * script that increments window.loadedScripts, and anything else gets the pixel image. Pages and
 * log live in shared _state; each connection is served by a spawned coroutine holding aliased
 * pointers into it, so an answer may outlive the proxy.
 */
#include "support/blocking_proxy.h"

#include <sstream>
#include <stdexcept>

#include "async/g_error_ptr.h"
#include "async/gio_call.h"
#include "async/spawn.h"
#include "async/task.h"

namespace quillfern::test {
namespace {

// A transparent 1x1 GIF.
const std::string kPixel(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
    "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
    43);

// Content-Length is the body's byte count, and Connection: close tells the client not to reuse the
// connection, matching one request per connection.
std::string response(const std::string& status, const std::string& type, const std::string& body) {
    std::ostringstream text;
    text << "HTTP/1.1 " << status << "\r\nContent-Type: " << type
         << "\r\nContent-Length: " << body.size() << "\r\nConnection: close\r\n\r\n"
         << body;
    return text.str();
}

// Reads one request head and answers it; every connection carries exactly one request.
Task<void> answer(GObjectPtr<GSocketConnection> connection,
                  std::shared_ptr<std::map<std::string, std::string>> pages,
                  std::shared_ptr<std::vector<std::string>> log) {
    auto* in = g_io_stream_get_input_stream(G_IO_STREAM(connection.get()));
    auto* out = g_io_stream_get_output_stream(G_IO_STREAM(connection.get()));
    std::string head;
    char buffer[4096];
    // Reads until the blank line ending the head; any request body is ignored. End of stream or an
    // error before that drops the connection unanswered.
    while (head.find("\r\n\r\n") == std::string::npos) {
        auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
            g_input_stream_read_async(in, buffer, sizeof buffer, G_PRIORITY_DEFAULT, nullptr, done,
                                      data);
        });
        gssize size = g_input_stream_read_finish(in, result.get(), nullptr);
        if (size <= 0) {
            co_return;
        }
        head.append(buffer, static_cast<std::size_t>(size));
    }
    std::istringstream requestLine(head.substr(0, head.find("\r\n")));
    std::string method, target;
    requestLine >> method >> target;
    std::string reply;
    if (method == "CONNECT") {
        log->push_back("CONNECT " + target);
        reply = response("502 Bad Gateway", "text/plain", "");
    } else {
        log->push_back(target);
        if (auto page = pages->find(target); page != pages->end()) {
            reply = response("200 OK", "text/html; charset=utf-8", page->second);
        } else if (target.ends_with(".js")) {
            reply = response("200 OK", "text/javascript", "window.loadedScripts++;");
        } else {
            reply = response("200 OK", "image/gif", kPixel);
        }
    }
    auto written = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        g_output_stream_write_all_async(out, reply.data(), reply.size(), G_PRIORITY_DEFAULT,
                                        nullptr, done, data);
    });
    // Write errors are ignored; the connection is closed either way.
    g_output_stream_write_all_finish(out, written.get(), nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, nullptr);
}

}  // namespace

// Binding port 0 lets the system choose; the effective address reports the chosen port.
BlockingProxy::BlockingProxy()
    : _service(GObjectPtr<GSocketService>::adopt(g_socket_service_new())) {
    auto loopback =
        GObjectPtr<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    auto address = GObjectPtr<GSocketAddress>::adopt(g_inet_socket_address_new(loopback.get(), 0));
    GObjectPtr<GSocketAddress> bound;
    GErrorPtr error;
    GSocketAddress* effective = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(_service.get()), address.get(),
                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
                                       &effective, error.out())) {
        throw std::runtime_error(std::string("proxy cannot listen: ") + error->message);
    }
    bound = GObjectPtr<GSocketAddress>::adopt(effective);
    _port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
    g_signal_connect(_service.get(), "incoming", G_CALLBACK(onIncoming), this);
    g_socket_service_start(_service.get());
}

// The signal is disconnected first so no new connection reaches a destroyed proxy; answers already
// running keep the shared state alive themselves.
BlockingProxy::~BlockingProxy() {
    g_signal_handlers_disconnect_by_data(_service.get(), this);
    g_socket_service_stop(_service.get());
    g_socket_listener_close(G_SOCKET_LISTENER(_service.get()));
}

std::string BlockingProxy::url() const {
    return "http://127.0.0.1:" + std::to_string(_port);
}

void BlockingProxy::setPage(const std::string& address, std::string html) {
    _state->pages[address] = std::move(html);
}

// The connection is retained because the signal's reference ends with the handler; returning TRUE
// claims it so no other handler runs.
gboolean BlockingProxy::onIncoming(GSocketService*, GSocketConnection* connection, GObject*,
                                   gpointer self) {
    auto state = static_cast<BlockingProxy*>(self)->_state;
    // The pieces of the shared state, aliased, so that the answer keeps them alive on its own.
    spawn(answer(GObjectPtr<GSocketConnection>::retain(connection),
                 std::shared_ptr<std::map<std::string, std::string>>(state, &state->pages),
                 std::shared_ptr<std::vector<std::string>>(state, &state->requests)),
          "answering a proxy request");
    return TRUE;
}

}  // namespace quillfern::test
