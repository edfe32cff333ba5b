/*
 * Runs a loopback libsoup server for download tests. The constructor registers one handler for
 * every path and listens on a port the system picks; url() builds addresses from that port.
 * onRequest counts each request and chooses an answer by path prefix. body() derives a large
 * payload from the path that both the server and the tests compute, so a saved file can be
 * compared without storing it. answerWithDrop announces more than it sends and closes the
 * connection from an idle callback once the first bytes are written.
 */
#include "download_site.h"

#include <stdexcept>

#include "async/g_error_ptr.h"
#include "compressed_body.h"

namespace quillfern::test {
namespace {

// Announced Content-Length of the /drop answer: 4 << 20 = 4,194,304 bytes, far more than is ever
// sent.
constexpr std::size_t kDropAnnounced = 4 << 20;
// Bytes actually written before the connection is closed: 64 << 10 = 65,536, so the client sees a
// body cut short.
constexpr std::size_t kDropSent = 64 << 10;

// SOUP_MEMORY_COPY makes libsoup keep its own copy, so `body` may be a temporary that dies when
// this returns.
void respond(SoupServerMessage* message, guint status, const std::string& body) {
    soup_server_message_set_status(message, status, nullptr);
    soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY,
                                     body.data(), body.size());
}

}  // namespace

DownloadSite::DownloadSite()
    : _server(GObjectPtr<SoupServer>::adopt(soup_server_new(nullptr, nullptr))) {
    // A null path registers the handler for every request; `this` comes back as the `self`
    // argument of onRequest.
    soup_server_add_handler(_server.get(), nullptr, &DownloadSite::onRequest, this, nullptr);
    GErrorPtr error;
    // Port 0 lets the system pick a free port; on failure the GError's message goes into the
    // exception.
    if (!soup_server_listen_local(_server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out())) {
        throw std::runtime_error(std::string("download site cannot listen: ") + error->message);
    }
    // The listening URIs are the only place the chosen port can be read back, taken here from the
    // first one.
    GSList* uris = soup_server_get_uris(_server.get());
    _port = g_uri_get_port(static_cast<GUri*>(uris->data));
    // The list owns a reference to each GUri, so every element is unreffed along with the list.
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

DownloadSite::~DownloadSite() {
    // The handler holds a raw `this`, so it is removed before the server is disconnected and
    // released.
    soup_server_remove_handler(_server.get(), nullptr);
    soup_server_disconnect(_server.get());
}

std::string DownloadSite::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + std::string(path);
}

std::string DownloadSite::body(std::string_view path) {
    // Large enough to take several reads, and different for every address. The server sees
    // the path decoded, so escapes in `path` are decoded first.
    gchar* decoded = g_uri_unescape_string(std::string(path).c_str(), nullptr);
    // A null result from unescaping gives an empty name, so the line is then just "body of " and a
    // newline.
    std::string line = std::string("body of ") + (decoded != nullptr ? decoded : "") + "\n";
    g_free(decoded);
    std::string text;
    // Whole lines are repeated until the text reaches at least 200,000 bytes: "/files/a" gives a
    // 17-byte line, 11,764 lines make 199,988 bytes, so one more gives 200,005.
    while (text.size() < 200'000) {
        text += line;
    }
    return text;
}

void DownloadSite::onRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                             gpointer self) {
    // Every request counts, including each redirect hop and each 404, so tests can check that
    // nothing reached the network.
    ++static_cast<DownloadSite*>(self)->_requests;
    std::string path = g_uri_get_path(soup_server_message_get_uri(message));
    auto* headers = soup_server_message_get_response_headers(message);
    if (path.starts_with("/partial/")) {
        auto content = body(path);
        // Claims bytes 0 to size-1 of a total twice as long: a 200,005-byte body is sent as "bytes
        // 0-200004/400010".
        soup_message_headers_set_content_range(headers, 0, content.size() - 1, content.size() * 2);
        respond(message, SOUP_STATUS_PARTIAL_CONTENT, content);
    } else if (path.starts_with("/redirect/")) {
        // "/redirect/3/x.bin" gives rest "3/x.bin", a count of 3 and the name "x.bin".
        auto rest = path.substr(std::string("/redirect/").size());
        auto slash = rest.find('/');
        int remaining = std::stoi(rest.substr(0, slash));
        auto name = rest.substr(slash + 1);
        // Each hop lowers the count by one and the last one lands on /files/<name>, so /redirect/n
        // takes exactly n redirects.
        std::string next = remaining > 1 ? "/redirect/" + std::to_string(remaining - 1) + "/" + name
                                         : "/files/" + name;
        soup_server_message_set_redirect(message, SOUP_STATUS_FOUND, next.c_str());
    } else if (path.starts_with("/drop/")) {
        answerWithDrop(message);
    } else if (path.starts_with("/gzip/") || path.starts_with("/deflate/")) {
        // HTTP "deflate" is the zlib-wrapped stream, hence the ZLIB format rather than raw
        // deflate.
        bool gzip = path.starts_with("/gzip/");
        soup_message_headers_replace(headers, "Content-Encoding", gzip ? "gzip" : "deflate");
        respond(message, SOUP_STATUS_OK,
                compressed(body(path),
                           gzip ? G_ZLIB_COMPRESSOR_FORMAT_GZIP : G_ZLIB_COMPRESSOR_FORMAT_ZLIB));
    } else if (path.starts_with("/missing/")) {
        respond(message, SOUP_STATUS_NOT_FOUND, "not found");
    } else {
        // The /files/ paths and every unmatched path get a 200 with the uncompressed body.
        respond(message, SOUP_STATUS_OK, body(path));
    }
}

void DownloadSite::answerWithDrop(SoupServerMessage* message) {
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    auto* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_set_content_length(headers, kDropAnnounced);
    std::string start(kDropSent, 'x');
    soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY,
                             start.data(), start.size());
    // Once the first bytes are out, the connection goes away under the rest of the body.
    g_signal_connect(message, "wrote-body-data",
                     G_CALLBACK(+[](SoupServerMessage* written, guint, gpointer) {
                         // Handlers connected with null data are disconnected, this one included,
                         // so the close is scheduled only once however many chunks are written.
                         g_signal_handlers_disconnect_matched(written, G_SIGNAL_MATCH_DATA, 0, 0,
                                                              nullptr, nullptr, nullptr);
                         // The extra reference keeps the message alive until the idle callback has
                         // taken its connection.
                         g_object_ref(written);
                         // Taking the connection is left to an idle callback, outside the signal
                         // emission that reports the write.
                         g_idle_add_once(
                             [](gpointer data) {
                                 auto* late = static_cast<SoupServerMessage*>(data);
                                 // Taking the connection away from the server and closing it ends
                                 // the response in the middle of the announced body.
                                 GIOStream* connection = soup_server_message_steal_connection(late);
                                 g_io_stream_close(connection, nullptr, nullptr);
                                 g_object_unref(connection);
                                 g_object_unref(late);
                             },
                             written);
                     }),
                     nullptr);
}

}  // namespace quillfern::test
