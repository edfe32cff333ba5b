/*
 * Carries out one account-service call over libsoup as a coroutine. It checks the route, builds
 * the message, waits for the response head under one time limit, then reads the body in 16384-byte
 * chunks, each under its own limit, into an AccountAnswer that judges the result. A new
 * SoupSession is made per call and aborted when the call's scope ends. A single Cancellable is
 * shared by the head and all body reads. Each TimeLimit is given that cancellable, and its
 * `expired()` decides whether a GLib failure is reported as a timeout rather than a TLS or
 * connection failure.
 */
#include "account/account_request.h"

#include <libsoup/soup.h>

#include <memory>
#include <string_view>
#include <utility>

#include "account/account_answer.h"
#include "account/account_transport_error.h"
#include "account/browser_account_error.h"
#include "account/time_limit.h"
#include "async/cancellable.h"
#include "async/g_bytes_ptr.h"
#include "async/g_error_ptr.h"
#include "async/gio_call.h"

namespace quillfern {
namespace {

constexpr gsize chunkSize = 16384;

// The HTTP client of one call. Aborting on the way out closes its connection whatever path the
// call took, so no connection outlives its request.
class OneShotSession {
  public:
    explicit OneShotSession(GTlsDatabase* trust)
        : _session(GObjectPtr<SoupSession>::adopt(soup_session_new())) {
        // With no trust database given, the session keeps its default TLS database.
        if (trust != nullptr) {
            soup_session_set_tls_database(_session.get(), trust);
        }
    }
    OneShotSession(const OneShotSession&) = delete;
    OneShotSession& operator=(const OneShotSession&) = delete;
    ~OneShotSession() { soup_session_abort(_session.get()); }

    SoupSession* get() const { return _session.get(); }

  private:
    GObjectPtr<SoupSession> _session;
};

AccountTransportError transportError(const GError* error, bool timedOut) {
    // Timeout is checked before the error's domain, so an expired limit is reported as a timeout
    // whatever GError came with it.
    if (timedOut) {
        return AccountTransportError(AccountTransportError::Kind::timeout,
                                     "the account service did not answer in time");
    }
    const std::string message = error != nullptr ? error->message : "unknown failure";
    // Only errors in the G_TLS_ERROR domain count as TLS. Every other domain, and a null error,
    // becomes a connection failure.
    if (error != nullptr && error->domain == G_TLS_ERROR) {
        return AccountTransportError(AccountTransportError::Kind::tls, "TLS failure: " + message);
    }
    return AccountTransportError(AccountTransportError::Kind::connection,
                                 "connection failure: " + message);
}

GObjectPtr<SoupMessage> buildMessage(const std::string& url, const std::string& method,
                                     const std::optional<nlohmann::ordered_json>& body,
                                     const std::optional<std::string>& token) {
    auto message = GObjectPtr<SoupMessage>::adopt(soup_message_new(method.c_str(), url.c_str()));
    // soup_message_new returns null when the URL does not parse. An origin plus path that is not a
    // URL fails here, before any network use.
    if (!message) {
        throw AccountTransportError(AccountTransportError::Kind::connection,
                                    "the account service address is not a valid URL");
    }
    // A redirect is an answer like any other: following it could carry the token elsewhere.
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    soup_message_headers_append(headers, "Accept", "application/json");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (token) {
        soup_message_headers_append(headers, "Authorization", ("Bearer " + *token).c_str());
    }
    if (body) {
        // `dump()` gives compact JSON, and g_bytes_new copies that text, so the local string may
        // end with this block.
        const std::string text = body->dump();
        GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
        soup_message_set_request_body_from_bytes(message.get(), "application/json; charset=utf-8",
                                                 bytes.get());
    }
    return message;
}

Task<GObjectPtr<GInputStream>> sendForHead(SoupSession* session, SoupMessage* message,
                                           GCancellable* cancellable,
                                           std::chrono::milliseconds limit) {
    TimeLimit timeLimit(limit, cancellable);
    // The callback's result is handed to soup_session_send_finish, which gives the body stream
    // once the head has arrived.
    auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        soup_session_send_async(session, message, G_PRIORITY_DEFAULT, cancellable, done, data);
    });
    GErrorPtr error;
    auto stream = GObjectPtr<GInputStream>::adopt(
        soup_session_send_finish(session, result.get(), error.out()));
    // A non-2xx status is not a failure at this point: the stream is still returned, and
    // AccountAnswer later judges the status together with the body.
    if (!stream) {
        throw transportError(error.get(), timeLimit.expired());
    }
    co_return stream;
}

// Empty bytes mean the end of the body.
Task<GBytesPtr> readChunk(GInputStream* stream, GCancellable* cancellable,
                          std::chrono::milliseconds limit) {
    TimeLimit timeLimit(limit, cancellable);
    auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        // Each read asks for at most chunkSize bytes and gets its own TimeLimit, so a service that
        // trickles data is bounded per chunk, not per body.
        g_input_stream_read_bytes_async(stream, chunkSize, G_PRIORITY_DEFAULT, cancellable, done,
                                        data);
    });
    GErrorPtr error;
    GBytesPtr bytes(g_input_stream_read_bytes_finish(stream, result.get(), error.out()));
    if (!bytes) {
        throw transportError(error.get(), timeLimit.expired());
    }
    co_return bytes;
}

}  // namespace

AccountRequest::AccountRequest(BrowserAccountOptions options) : _options(std::move(options)) {
    // Loading the bundle here means a bad caFile fails at construction, with GLib's message in the
    // error text, before any call is made.
    if (_options.caFile) {
        GErrorPtr error;
        _trust = GObjectPtr<GTlsDatabase>::adopt(
            g_tls_file_database_new(_options.caFile->c_str(), error.out()));
        if (!_trust) {
            throw AccountTransportError(
                AccountTransportError::Kind::tls,
                std::string("cannot load the trusted authorities: ") + error->message);
        }
    }
}

bool AccountRequest::isAccountRoute(std::string_view path) {
    // The login and logout routes must match exactly; only paths under /api/account/browser/ match
    // by prefix. For example, "/api/account/login/x" is refused.
    return path == "/api/account/login" || path == "/api/account/login/mfa" ||
           path == "/api/account/logout" || path.starts_with("/api/account/browser/");
}

Task<nlohmann::ordered_json> AccountRequest::send(std::string path, std::string method,
                                                  std::optional<nlohmann::ordered_json> body,
                                                  std::optional<std::string> token) const {
    if (!isAccountRoute(path)) {
        // Status 0 marks a refusal made locally, before any request is sent.
        throw BrowserAccountError("account_route_invalid", 0);
    }
    OneShotSession session(_trust.get());
    // The path is appended to the origin as given, so a query string such as pullSync's cursor
    // travels inside it.
    auto message = buildMessage(_options.origin + path, method, body, token);
    Cancellable cancellable;

    auto stream =
        co_await sendForHead(session.get(), message.get(), cancellable.get(), _options.headTimeout);
    // The status is only known once the head has arrived, which is why it is read after
    // sendForHead.
    const int status = static_cast<int>(soup_message_get_status(message.get()));

    AccountAnswer answer(status);
    while (true) {
        auto chunk = co_await readChunk(stream.get(), cancellable.get(), _options.idleTimeout);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
        if (size == 0) {
            break;
        }
        // AccountAnswer::append throws once the running total would pass 65536 bytes, which ends
        // the read loop early with account_response_too_large.
        answer.append(std::string_view(data, size));
    }
    co_return answer.result();
}

}  // namespace quillfern
