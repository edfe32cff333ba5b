/*
 * Serves HTTP on one listening socket: the constructor builds the socket, certificate, SoupServer,
 * ConnectionGate and two thread pools. Each request is read into an HttpRequest on the main loop,
 * its message paused, and a Work pushed to the password pool through _passwordQueue or to the
 * general pool. runWork runs the handler, or a background job, with a borrowed store on a pool
 * thread, turns exceptions into 503 or 500, and posts Work::deliver back to the main context.
 * deliver writes the answer only while the message is unfinished and the shared _open flag is
 * still true.
 */
#include "http/http_front.h"

#include <libsoup/soup.h>

#include <chrono>
#include <stdexcept>

#include "http/api_router.h"
#include "http/connection_gate.h"
#include "protocol/json_body.h"
#include "storage/account_store.h"

namespace quillfern::server {
namespace {

// Header names go through this so that header("x-forwarded-for") matches whatever casing the
// client sent.
std::string lowered(const char* text) {
    std::string out = text;
    for (char& c : out) {
        c = g_ascii_tolower(c);
    }
    return out;
}

std::string lastForwardedAddress(const std::string& header) {
    const auto comma = header.rfind(',');
    std::string last = comma == std::string::npos ? header : header.substr(comma + 1);
    const auto first = last.find_first_not_of(' ');
    const auto end = last.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : last.substr(first, end - first + 1);
}

struct ErrorFree {
    void operator()(GError* error) const { g_clear_error(&error); }
};

}  // namespace

// One request in flight: owned by the front from arrival until its answer is written.
class HttpFront::Work {
  public:
    // A null message marks a background job. Otherwise the Work holds its own reference to the
    // message, and both "finished" and "disconnected" set the same flag, so deliver never answers
    // an exchange that already ended.
    Work(SoupServerMessage* message, HttpRequest request, const std::string& label)
        : message(message == nullptr ? nullptr : SOUP_SERVER_MESSAGE(g_object_ref(message))),
          request(std::move(request)),
          label(label),
          started(std::chrono::steady_clock::now()) {
        if (message != nullptr) {
            finishedHandler = g_signal_connect(message, "finished", G_CALLBACK(&onFinished), this);
            disconnectedHandler =
                g_signal_connect(message, "disconnected", G_CALLBACK(&onFinished), this);
        }
    }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    // The handlers are disconnected before the unref, so a later signal on the message cannot
    // write into a deleted Work.
    ~Work() {
        if (message != nullptr) {
            g_signal_handler_disconnect(message, finishedHandler);
            g_signal_handler_disconnect(message, disconnectedHandler);
            g_object_unref(message);
        }
    }

    static void onFinished(SoupServerMessage*, gpointer self) {
        static_cast<Work*>(self)->finished = true;
    }

    // Runs on the main context. A background job (null message), an exchange that finished or
    // disconnected, or a front that is shutting down gets no answer, but the Work is still freed
    // by destroy. unpause lets SoupServer write the answer that applyResponse set.
    static gboolean deliver(gpointer self) {
        auto* work = static_cast<Work*>(self);
        if (work->message != nullptr && !work->finished && *work->open) {
            applyResponse(work->message, work->response);
            soup_server_message_unpause(work->message);
            const double ms = std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - work->started)
                                  .count();
            // The path only: queries carry tickets and must not reach the log.
            g_info("%s %s %s %d %.1f ms", work->request.clientAddress.c_str(),
                   work->request.method.c_str(), work->request.path.c_str(), work->response.status,
                   ms);
        }
        return G_SOURCE_REMOVE;
    }

    // The idle source's destroy notify, so each Work is deleted exactly once, after deliver,
    // whichever branch deliver took.
    static void destroy(gpointer self) { delete static_cast<Work*>(self); }

    SoupServerMessage* message;
    HttpRequest request;
    HttpResponse response;
    std::string label;
    // Set only by runInBackground; when it is set, runWork calls it instead of the handler.
    std::function<void(AccountStore&)> job;
    // Copied from the front at the end of runWork; it reads false once the front's destructor has
    // begun.
    std::shared_ptr<const bool> open;
    // Taken in the constructor, so the logged time includes the wait in a pool's queue.
    std::chrono::steady_clock::time_point started;
    gulong finishedHandler = 0;
    gulong disconnectedHandler = 0;
    bool finished = false;
};

// Room for every browser of a company starting at once. With the default of 10 the kernel
// drops the connection attempts beyond it, and TCP tries again only after 1, 3, 7, 15... seconds:
// under a burst of clients, requests waited tens of seconds while the server stood idle. The
// kernel caps it at net.core.somaxconn.
constexpr int listenBacklog = 4096;

// Bound and listening, as soup_server_listen makes it, with the backlog above.
GSocket* listeningSocket(GSocketAddress* address, GError** error) {
    // On any failure the socket is unreffed and `error` is left as set by GIO, and the caller
    // reads its message.
    GSocket* socket = g_socket_new(g_socket_address_get_family(address), G_SOCKET_TYPE_STREAM,
                                   G_SOCKET_PROTOCOL_TCP, error);
    if (socket == nullptr) {
        return nullptr;
    }
    // Must come before g_socket_listen, which is when the backlog takes effect.
    g_socket_set_listen_backlog(socket, listenBacklog);
    if (!g_socket_bind(socket, address, TRUE, error) || !g_socket_listen(socket, error)) {
        g_object_unref(socket);
        return nullptr;
    }
    return socket;
}

// The status gets libsoup's default reason phrase. The two fixed headers are replaced, but the
// handler's headers are appended, so a handler header with one of those names adds a second value.
// SOUP_MEMORY_COPY lets the body go with the Work.
void applyResponse(SoupServerMessage* message, const HttpResponse& response) {
    soup_server_message_set_status(message, response.status, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    soup_server_message_set_response(message, response.contentType.c_str(), SOUP_MEMORY_COPY,
                                     response.body.data(), response.body.size());
}

// A constructor that throws runs no destructor, so every throw path unrefs _context itself; the
// GOwned locals release on their own.
HttpFront::HttpFront(ListenOptions options, Handler handler, StorePool& stores)
    : _options(std::move(options)),
      _handler(std::move(handler)),
      _stores(stores),
      _context(g_main_context_ref_thread_default()) {
    GError* rawError = nullptr;
    GOwned<GTlsCertificate> certificate;
    if (tls()) {
        certificate = takeRef(g_tls_certificate_new_from_files(
            _options.certFile.c_str(), _options.keyFile.c_str(), &rawError));
        if (!certificate) {
            std::string message = rawError->message;
            g_error_free(rawError);
            g_main_context_unref(_context);
            throw std::runtime_error("certificate or key: " + message);
        }
    }
    // Only a literal IPv4 or IPv6 address is accepted, never a host name.
    GInetAddress* address = g_inet_address_new_from_string(_options.host.c_str());
    if (address == nullptr) {
        g_main_context_unref(_context);
        throw std::runtime_error("not an IP address: " + _options.host);
    }
    GOwned<GSocketAddress> socketAddress =
        takeRef(g_inet_socket_address_new(address, static_cast<guint16>(_options.port)));
    g_object_unref(address);
    GOwned<GSocket> socket = takeRef(listeningSocket(socketAddress.get(), &rawError));
    if (!socket) {
        std::string message = rawError->message;
        g_error_free(rawError);
        g_main_context_unref(_context);
        throw std::runtime_error("cannot listen on " + _options.host + ": " + message);
    }
    // Read back from the bound socket, so a requested port 0 reports the port the system chose.
    GOwned<GSocketAddress> bound = takeRef(g_socket_get_local_address(socket.get(), nullptr));
    _port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
    // The server reads and answers requests; the gate owns the listening socket, TLS and the
    // connections between requests.
    _server = soup_server_new("server-header", "quillfern-account-server", nullptr);
    soup_server_add_handler(_server, nullptr, &HttpFront::onRequest, this, nullptr);
    // The gate takes its own reference to the certificate; the local one is released when the
    // constructor returns.
    _gate = std::make_unique<ConnectionGate>(_server, std::move(socket), certificate.get(),
                                             _options.limits);
    // Non-exclusive: the threads come from GLib's shared set, and workerThreads caps how many run
    // this pool's items at once.
    _pool = g_thread_pool_new(&HttpFront::runWork, this, _options.workerThreads, FALSE, nullptr);
    // A separate pool, so requests that may check a password run at most passwordThreads at a time
    // and never take the general pool's threads.
    _passwordPool = g_thread_pool_new(&HttpFront::runPasswordWork, this, _options.passwordThreads,
                                      FALSE, nullptr);
}

// Clearing _open first makes every later deliver drop its answer. The gate goes before the pools,
// so no connection hands SoupServer a new request while the pools drain.
HttpFront::~HttpFront() {
    *_open = false;
    _gate.reset();
    soup_server_disconnect(_server);
    // Waits for the requests being worked on; their answers are then dropped with the loop.
    g_thread_pool_free(_pool, FALSE, TRUE);
    g_thread_pool_free(_passwordPool, FALSE, TRUE);
    // Dispatches, without blocking, the idle sources the drained pools attached, so each remaining
    // Work is destroyed before the context is released.
    while (g_main_context_iteration(_context, FALSE)) {
    }
    g_object_unref(_server);
    g_main_context_unref(_context);
}

// The Work has no message, so deliver writes nothing and the job's response is discarded.
void HttpFront::runInBackground(std::function<void(AccountStore&)> job) {
    auto* work = new Work(nullptr, HttpRequest{}, "background");
    work->job = std::move(job);
    g_thread_pool_push(_pool, work, nullptr);
}

// Runs on the main loop while the message is valid. The body is flattened only when it is
// non-empty. With trustForwardedFor, a present X-Forwarded-For replaces the socket's address even
// if it trims to an empty string.
HttpRequest HttpFront::readRequest(SoupServerMessage* message) const {
    HttpRequest request;
    GUri* uri = soup_server_message_get_uri(message);
    request.method = soup_server_message_get_method(message);
    request.path = g_uri_get_path(uri);
    const char* query = g_uri_get_query(uri);
    request.query = query != nullptr ? query : "";
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        // A name that comes more than once keeps only the last value seen.
        request.headers[lowered(name)] = value;
    }
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (body->length > 0) {
        GBytes* bytes = soup_message_body_flatten(body);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        request.body.assign(data, size);
        g_bytes_unref(bytes);
    }
    const char* remote = soup_server_message_get_remote_host(message);
    request.clientAddress = remote != nullptr ? remote : "";
    if (_options.trustForwardedFor) {
        if (const std::string* forwarded = request.header("x-forwarded-for")) {
            request.clientAddress = lastForwardedAddress(*forwarded);
        }
    }
    return request;
}

// Example: POST /api/account/login and POST /signin qualify; POST /api/notes and any GET do not.
bool HttpFront::mayCheckPassword(const HttpRequest& request) {
    return request.method == "POST" &&
           (request.path == "/api/account/login" || !request.path.starts_with("/api/"));
}

void HttpFront::onRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                          gpointer self) {
    auto* front = static_cast<HttpFront*>(self);
    auto* work = new Work(message, front->readRequest(message), "request");
    // Pausing keeps SoupServer from answering with the empty response once this handler returns;
    // deliver unpauses it.
    soup_server_message_pause(message);
    if (mayCheckPassword(work->request)) {
        // The pool's item only says that one more request waits; the queue says whose turn it is.
        front->_passwordQueue.push(work->request.clientAddress, work);
        g_thread_pool_push(front->_passwordPool, &front->_passwordQueue, nullptr);
    } else {
        g_thread_pool_push(front->_pool, work, nullptr);
    }
}

void HttpFront::runPasswordWork(gpointer, gpointer self) {
    auto* front = static_cast<HttpFront*>(self);
    // Runs whichever Work the queue yields next, not necessarily the one pushed with this call; an
    // empty result runs nothing.
    if (auto work = front->_passwordQueue.pop()) {
        runWork(*work, self);
    }
}

// A StoreError from borrow itself also becomes a 503, but with no lease to mark. Other exceptions
// log the method and path only, so a failing background job logs them empty.
void HttpFront::runWork(gpointer data, gpointer self) {
    auto* front = static_cast<HttpFront*>(self);
    auto* work = static_cast<Work*>(data);
    try {
        auto lease = front->_stores.borrow();
        try {
            if (work->job) {
                work->job(*lease);
            } else {
                work->response = front->_handler(work->request, *lease);
            }
        } catch (const StoreError&) {
            // Marked here, before the rethrow takes the lease out of scope, so it goes back
            // flagged.
            lease.markBroken();
            throw;
        }
    } catch (const StoreError& error) {
        g_warning("store: %s", error.what());
        work->response = ApiRouter::refusal(503, "service_unavailable");
    } catch (const std::exception& error) {
        g_warning("%s %s: %s", work->request.method.c_str(), work->request.path.c_str(),
                  error.what());
        work->response = ApiRouter::refusal(500, "server_error");
    }
    // An idle source, never a direct call: the answer must be written on the main loop.
    work->open = front->_open;
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, &Work::deliver, work, &Work::destroy);
    // The context is the one current when the front was built; after g_source_unref, the context's
    // reference keeps the source alive until it is dispatched.
    g_source_attach(source, front->_context);
    g_source_unref(source);
}

}  // namespace quillfern::server
