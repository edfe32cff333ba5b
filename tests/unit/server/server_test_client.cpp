/*
 * Sends HTTPS requests from tests over one libsoup session and turns each reply into a
 * ServerAnswer holding the status, lower-cased headers, Set-Cookie values and body. The
 * constructor loads the test authority into the session. sendTogether starts every call
 * asynchronously, passing a heap Pending record as callback data, and runs the main loop through
 * iterateUntil until every onSent has marked its record done. Only then does it release the
 * messages and collect the answers in call order. send, get and post wrap a single call, and get
 * and post add a Bearer header when a token is given.
 */
#include "server_test_client.h"

#include <libsoup/soup.h>

#include <memory>
#include <stdexcept>

#include "support/run_task.h"

namespace quillfern::test {
namespace {

// Per-request record shared between sendTogether and onSent. It is held by unique_ptr so its
// address stays fixed while the vector grows, since that address is the callback's user data.
struct Pending {
    SoupMessage* message = nullptr;
    ServerAnswer answer;
    bool done = false;
};

// On a transport failure this stores status -1 and the error text as the body instead of throwing,
// so a failed call still yields an answer.
void onSent(GObject* session, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    GError* error = nullptr;
    GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(session), result, &error);
    if (bytes == nullptr) {
        pending->answer.status = -1;
        pending->answer.body = error->message;
        g_error_free(error);
    } else {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // g_bytes_get_data may return null for an empty body, and assigning "" with size 0 keeps
        // the body empty.
        pending->answer.body.assign(data != nullptr ? data : "", size);
        g_bytes_unref(bytes);
        pending->answer.status = static_cast<int>(soup_message_get_status(pending->message));
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, soup_message_get_response_headers(pending->message));
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value)) {
            // Names are lower-cased so tests can look them up in one casing whatever the server
            // sends; "Set-Cookie" becomes "set-cookie".
            std::string lower = name;
            for (char& c : lower) {
                c = g_ascii_tolower(c);
            }
            // Set-Cookie can repeat and the map keeps only the last value, so each one is also
            // kept, in order, in setCookies.
            if (lower == "set-cookie") {
                pending->answer.setCookies.emplace_back(value);
            }
            pending->answer.headers[lower] = value;
        }
    }
    // Set last, after the answer is filled, because sendTogether reads the answer as soon as every
    // flag is true.
    pending->done = true;
}

}  // namespace

nlohmann::ordered_json ServerAnswer::json() const {
    // With exceptions off, a body that is not JSON yields a discarded value instead of throwing,
    // so callers can test the result.
    return nlohmann::ordered_json::parse(body, nullptr, false);
}

std::string ServerAnswer::error() const {
    const auto parsed = json();
    // The shape is checked before reading, so a non-object body or a non-string "error" gives ""
    // rather than an exception.
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string()) {
        return parsed["error"].get<std::string>();
    }
    return "";
}

ServerTestClient::ServerTestClient(std::string origin)
    : _origin(std::move(origin)), _session(soup_session_new()) {
    GError* error = nullptr;
    // The trust store is read from the source tree, and a failure aborts construction with GLib's
    // message.
    GTlsDatabase* trust = g_tls_file_database_new(
        (std::string(QUILLFERN_SOURCE_DIR) + "/tests/support/tls/ca.pem").c_str(), &error);
    if (trust == nullptr) {
        throw std::runtime_error(error->message);
    }
    soup_session_set_tls_database(_session, trust);
    // The session keeps its own reference, so this one is dropped.
    g_object_unref(trust);
    soup_session_set_timeout(_session, 30);
}

ServerTestClient::~ServerTestClient() {
    g_object_unref(_session);
}

std::vector<ServerAnswer> ServerTestClient::sendTogether(const std::vector<ServerCall>& calls) {
    std::vector<std::unique_ptr<Pending>> pendings;
    for (const ServerCall& call : calls) {
        auto pending = std::make_unique<Pending>();
        pending->message = soup_message_new(call.method.c_str(), (_origin + call.path).c_str());
        if (pending->message == nullptr) {
            throw std::runtime_error("bad address " + call.path);
        }
        // Redirects come back as they are, so tests see the 3xx status and its headers.
        soup_message_add_flags(pending->message, SOUP_MESSAGE_NO_REDIRECT);
        SoupMessageHeaders* headers = soup_message_get_request_headers(pending->message);
        for (const auto& [name, value] : call.headers) {
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        }
        if (call.body) {
            GBytes* bytes = g_bytes_new(call.body->data(), call.body->size());
            soup_message_set_request_body_from_bytes(pending->message, call.contentType.c_str(),
                                                     bytes);
            g_bytes_unref(bytes);
        }
        // Every call is started before the loop runs, so all of them are in flight together.
        soup_session_send_and_read_async(_session, pending->message, G_PRIORITY_DEFAULT, nullptr,
                                         &onSent, pending.get());
        pendings.push_back(std::move(pending));
    }
    // No callback runs until the default main loop is iterated; iterateUntil drives it until the
    // predicate holds or its time limit passes.
    const bool finished = iterateUntil([&] {
        for (const auto& pending : pendings) {
            if (!pending->done) {
                return false;
            }
        }
        return true;
    });
    if (!finished) {
        throw std::runtime_error("no answer in time");
    }
    std::vector<ServerAnswer> answers;
    for (auto& pending : pendings) {
        // Each message is released only after its callback has run, and answers follow the order
        // of the calls, not of completion.
        g_object_unref(pending->message);
        answers.push_back(std::move(pending->answer));
    }
    return answers;
}

ServerAnswer ServerTestClient::send(const ServerCall& call) {
    return sendTogether({call}).front();
}

ServerAnswer ServerTestClient::get(const std::string& path, const std::string& token) {
    // Aggregate initialisation sets only method and path; the body stays unset, so no request body
    // is sent.
    ServerCall call{"GET", path};
    if (!token.empty()) {
        call.headers.emplace_back("Authorization", "Bearer " + token);
    }
    return send(call);
}

ServerAnswer ServerTestClient::post(const std::string& path, const nlohmann::ordered_json& body,
                                    const std::string& token) {
    // The JSON is serialised compactly and sent with ServerCall's default application/json content
    // type.
    ServerCall call{"POST", path, body.dump()};
    if (!token.empty()) {
        call.headers.emplace_back("Authorization", "Bearer " + token);
    }
    return send(call);
}

}  // namespace quillfern::test
