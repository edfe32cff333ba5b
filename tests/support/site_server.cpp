#include "support/site_server.h"

#include <gio/gio.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "async/g_char_ptr.h"
#include "async/g_error_ptr.h"

namespace quillfern::test {
namespace {

const char* const kHtml = "text/html; charset=utf-8";

void respond(SoupServerMessage* message, const char* type, const std::string& body) {
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    // SOUP_MEMORY_COPY gives libsoup its own copy of the body, so callers may pass temporaries.
    soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

std::string titledPage(const std::string& title) {
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + title +
           "</body></html>";
}

// The page file for `path` ("/titled.html" -> site/titled.html); "" when there is none.
std::string readSitePage(const std::string& path) {
    // Any path containing "..", such as "/../x", gets no file and so a 404.
    if (path.find("..") != std::string::npos) {
        return "";
    }
    std::ifstream file(std::string(QUILLFERN_TEST_SITE_DIR) + path);
    std::stringstream text;
    text << file.rdbuf();
    // A file that cannot be opened leaves the stream failed and reads as "". An empty file also
    // yields "", and answer then sends 404.
    return file ? text.str() : "";
}

}  // namespace

SiteServer::SiteServer(int port, Scheme scheme)
    : _server(GObjectPtr<SoupServer>::adopt(soup_server_new(nullptr, nullptr))), _scheme(scheme) {
    // A null path registers the handler for every path, so onRequest sees every request.
    soup_server_add_handler(_server.get(), nullptr, &SiteServer::onRequest, this, nullptr);
    GErrorPtr error;
    auto options = SOUP_SERVER_LISTEN_IPV4_ONLY;
    if (scheme == Scheme::Https) {
        const std::string tls = QUILLFERN_TEST_TLS_DIR;
        auto certificate = GObjectPtr<GTlsCertificate>::adopt(g_tls_certificate_new_from_files(
            (tls + "/server.pem").c_str(), (tls + "/server-key.pem").c_str(), error.out()));
        if (!certificate) {
            throw std::runtime_error(std::string("no test certificate: ") + error->message);
        }
        soup_server_set_tls_certificate(_server.get(), certificate.get());
        options = static_cast<SoupServerListenOptions>(options | SOUP_SERVER_LISTEN_HTTPS);
    }
    // When port is 0 the system picks a free one, so the port actually bound is read back below.
    if (!soup_server_listen_local(_server.get(), port, options, error.out())) {
        throw std::runtime_error(std::string("site server cannot listen: ") + error->message);
    }
    GSList* uris = soup_server_get_uris(_server.get());
    _port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

SiteServer::~SiteServer() {
    soup_server_remove_handler(_server.get(), nullptr);
    soup_server_disconnect(_server.get());
}

std::string SiteServer::url(std::string_view path) const {
    return std::string(_scheme == Scheme::Https ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(_port) + std::string(path);
}

int SiteServer::requestCount(std::string_view path) const {
    int count = 0;
    for (const auto& request : _requests) {
        count += request.path == path ? 1 : 0;
    }
    return count;
}

void SiteServer::onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                           gpointer self) {
    auto* server = static_cast<SiteServer*>(self);
    const char* cookie =
        soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Cookie");
    server->_requests.push_back(
        {soup_server_message_get_method(message), path, cookie != nullptr ? cookie : ""});
    server->answer(message, path);
}

void SiteServer::answer(SoupServerMessage* message, const std::string& path) {
    auto* headers = soup_server_message_get_response_headers(message);
    if (path == "/slow") {
        answerLater(message);
    } else if (path == "/never") {
        // The message is paused with no response and never unpaused, so the client keeps waiting
        // until it gives up or the server disconnects.
        soup_server_message_pause(message);
    } else if (path == "/stall") {
        // Chunked and never completed: the head and a first chunk arrive, the rest never does.
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        soup_message_headers_set_content_type(headers, kHtml, nullptr);
        // Long enough for the engine to put the page on screen before the rest.
        static const std::string start =
            "<!DOCTYPE html><html><head><title>Stalled</title></head><body><p>start</p><p>" +
            std::string(8192, 'x') + "</p>";
        // SOUP_MEMORY_STATIC is fitting because start is a function-local static. No
        // soup_message_body_complete follows, so the chunked body stays open after this first
        // chunk.
        soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_STATIC,
                                 start.data(), start.size());
    } else if (path == "/download") {
        soup_message_headers_append(headers, "Content-Disposition",
                                    "attachment; filename=\"report.txt\"");
        respond(message, "text/plain", "report\n");
    } else if (path == "/binary") {
        respond(message, "application/octet-stream", std::string(64, '\x01'));
    } else if (path == "/cookie") {
        soup_message_headers_append(headers, "Set-Cookie", "visited=yes; Path=/; Max-Age=3600");
        respond(message, kHtml, titledPage("Cookie Page"));
    } else if (path == "/icon.png") {
        respond(message, "image/png", siteIconPng());
    } else if (auto page = readSitePage(path); !page.empty()) {
        respond(message, kHtml, page);
    } else {
        soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    }
}

void SiteServer::answerLater(SoupServerMessage* message) {
    // Pausing holds the connection open with no response. The extra reference keeps the message
    // alive until the timer callback, slowDelay later, fills in the page, unpauses it and drops
    // the reference.
    soup_server_message_pause(message);
    g_object_ref(message);
    g_timeout_add_once(
        static_cast<guint>(slowDelay.count()),
        [](gpointer data) {
            auto* late = static_cast<SoupServerMessage*>(data);
            respond(late, kHtml, titledPage("Slow Page"));
            soup_server_message_unpause(late);
            g_object_unref(late);
        },
        message);
}

// Decodes the embedded base64 PNG on each call. The string is built with an explicit size, so it
// keeps every decoded byte, zeros included.
std::string siteIconPng() {
    // A 16-pixel square, orange with a white centre.
    static constexpr const char* kIcon =
        "iVBORw0KGgoAAAANSUhEUgAAABAAAAAQAQMAAAAlPW0iAAAABlBMVEXZSA////+gCNHkAAAAEUlEQVQI12NgQAXs"
        "D9ARKgAAf5UFa3gl8FcAAAAASUVORK5CYII=";
    gsize size = 0;
    GCharPtr bytes(reinterpret_cast<char*>(g_base64_decode(kIcon, &size)));
    return std::string(bytes.get(), size);
}

std::string closedPortUrl() {
    // Bind a free port and release it at once: nothing listens there afterwards.
    GErrorPtr error;
    auto socket = GObjectPtr<GSocket>::adopt(g_socket_new(
        G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, error.out()));
    auto loopback =
        GObjectPtr<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    auto any = GObjectPtr<GSocketAddress>::adopt(g_inet_socket_address_new(loopback.get(), 0));
    if (!socket || !g_socket_bind(socket.get(), any.get(), FALSE, error.out())) {
        throw std::runtime_error("cannot find a free port");
    }
    auto bound =
        GObjectPtr<GSocketAddress>::adopt(g_socket_get_local_address(socket.get(), error.out()));
    auto port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
    // Closing the socket releases the port, so a request to the returned address is expected to
    // find nothing listening.
    g_socket_close(socket.get(), nullptr);
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

}  // namespace quillfern::test
