/*
 * Implements CutBodySite: a threaded socket service on an IPv4 loopback port chosen by the system.
 * For each connection it reads the request's path, writes a canned answer chosen by the path's
 * prefix, and closes the connection.
 */
#include "cut_body_site.h"

#include <stdexcept>

#include "async/g_error_ptr.h"
#include "compressed_body.h"

namespace quillfern::test {
namespace {

// Reads one byte at a time until the blank line ending the header, or the end of the stream; the
// path is the text between the first two spaces of the request line.
std::string requestPath(GInputStream* in) {
    std::string head;
    char byte;
    while (head.find("\r\n\r\n") == std::string::npos &&
           g_input_stream_read(in, &byte, 1, nullptr, nullptr) == 1) {
        head += byte;
    }
    auto start = head.find(' ') + 1;
    return head.substr(start, head.find(' ', start) - start);
}

// Every answer is built from the same kSent bytes of 'x'; only the announced length and the
// encoding differ by prefix.
std::string answerFor(const std::string& path) {
    std::string body(CutBodySite::kSent, 'x');
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
        "Connection: close\r\n";
    if (path.starts_with("/cut-gzip/") || path.starts_with("/cut-deflate/")) {
        bool gzip = path.starts_with("/cut-gzip/");
        std::string encoded =
            compressed(body, gzip ? G_ZLIB_COMPRESSOR_FORMAT_GZIP : G_ZLIB_COMPRESSOR_FORMAT_ZLIB);
        // Announces the full compressed length but sends only its first half (integer division),
        // so the decoder meets a cut-off stream.
        return head + "Content-Encoding: " + (gzip ? "gzip" : "deflate") +
               "\r\nContent-Length: " + std::to_string(encoded.size()) + "\r\n\r\n" +
               encoded.substr(0, encoded.size() / 2);
    }
    if (path.starts_with("/cut/")) {
        // Announces kAnnounced, 200,000, but sends kSent, 100,000 bytes.
        return head + "Content-Length: " + std::to_string(CutBodySite::kAnnounced) + "\r\n\r\n" +
               body;
    }
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Runs on the service's own thread, one connection at a time: blocking is fine there.
gboolean serve(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer) {
    auto* stream = G_IO_STREAM(connection);
    std::string answer = answerFor(requestPath(g_io_stream_get_input_stream(stream)));
    g_output_stream_write_all(g_io_stream_get_output_stream(stream), answer.data(), answer.size(),
                              nullptr, nullptr, nullptr);
    // Closing after the write ends the connection in good order, so only the length shows that the
    // body is cut.
    g_io_stream_close(stream, nullptr, nullptr);
    return TRUE;
}

}  // namespace

// Port 0 lets the system pick a free port; the bound address gives back the real one, and `held`
// releases that address when the constructor returns.
CutBodySite::CutBodySite()
    : _service(GObjectPtr<GSocketService>::adopt(g_threaded_socket_service_new(2))) {
    auto address =
        GObjectPtr<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    auto any = GObjectPtr<GSocketAddress>::adopt(g_inet_socket_address_new(address.get(), 0));
    GSocketAddress* bound = nullptr;
    GErrorPtr error;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(_service.get()), any.get(),
                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr, &bound,
                                       error.out())) {
        throw std::runtime_error(std::string("cut body site cannot listen: ") + error->message);
    }
    auto held = GObjectPtr<GSocketAddress>::adopt(bound);
    _port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_signal_connect(_service.get(), "run", G_CALLBACK(serve), nullptr);
    g_socket_service_start(_service.get());
}

// Stopping the service and closing the listener frees the port when the site goes out of scope.
CutBodySite::~CutBodySite() {
    g_socket_service_stop(_service.get());
    g_socket_listener_close(G_SOCKET_LISTENER(_service.get()));
}

std::string CutBodySite::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + std::string(path);
}

}  // namespace quillfern::test
