/*
 * Runs an HTTPS account service inside the test process. libsoup calls handle for each request,
 * which records it and then picks an answer from the interceptor, a one-shot script, a standing
 * script or the built-in protocol, in that order. Built-in answers work on in-memory maps of
 * users, sessions, second-factor challenges, single-sign-on tickets and per-user change logs, and
 * one counter, _serial, numbers tokens, device ids, challenges and tickets alike. Every answer
 * except a dropped connection goes out through a Delivery, which pauses the message and sends it
 * later from the main loop, so delays, holds and chunks need that loop to run.
 */
#include "support/account_test_service.h"

#include <libsoup/soup.h>

#include <stdexcept>

#include "async/g_error_ptr.h"

namespace quillfern::test {
namespace {

const std::string apiPrefix = "/api/account";

// Built-in refusals share this shape: refusal(401, "invalid_credentials") sends
// {"ok":false,"error":"invalid_credentials"} with status 401.
ScriptedResponse refusal(int status, const std::string& code) {
    return ScriptedResponse::json(status, {{"ok", false}, {"error", code}});
}

// Returns the decoded value for `name`, or "" when the key is absent; the value is copied out
// before the decoded table is released.
std::string queryValue(const std::string& query, const std::string& name) {
    GHashTable* form = soup_form_decode(query.c_str());
    const auto* value = static_cast<const char*>(g_hash_table_lookup(form, name.c_str()));
    std::string result = value != nullptr ? value : "";
    g_hash_table_unref(form);
    return result;
}

}  // namespace

ScriptedResponse ScriptedResponse::json(int status, const nlohmann::ordered_json& body) {
    ScriptedResponse response;
    response.status = status;
    response.body = body.dump();
    return response;
}

ScriptedResponse ScriptedResponse::text(int status, std::string body) {
    ScriptedResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// Sends one answer over time: waits, then the head, then the body in one piece or chunk by
// chunk. Pausing the message is what lets the server keep the client waiting.
class AccountTestService::Delivery {
  public:
    // Keeps its own reference on the message and watches "finished" so later steps can tell
    // libsoup is done with it. Pausing stops libsoup from answering when the handler returns;
    // without a hold the first step is scheduled now, with one only when the hold is released.
    Delivery(SoupServerMessage* message, ScriptedResponse response)
        : _message(GObjectPtr<SoupServerMessage>::retain(message)), _response(std::move(response)) {
        _finishedHandler =
            g_signal_connect(message, "finished", G_CALLBACK(&Delivery::onFinished), this);
        soup_server_message_pause(message);
        if (!_response.hold) {
            schedule(_response.delayBeforeHead, &Delivery::onHead);
            return;
        }
        // The hold may be released after the service, and this delivery, are gone.
        _response.hold->whenReleased([this, alive = std::weak_ptr<int>(_alive)] {
            // The weak copy of _alive expires when this Delivery is destroyed, so a late release
            // schedules nothing on a freed object.
            if (!alive.expired()) {
                schedule(_response.delayBeforeHead, &Delivery::onHead);
            }
        });
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    // Removes a pending timer first so no step runs with a dangling `this`, then drops the
    // "finished" handler, which points at this object too.
    ~Delivery() {
        if (_source != 0) {
            g_source_remove(_source);
        }
        g_signal_handler_disconnect(_message.get(), _finishedHandler);
    }

  private:
    // Only one step is pending at a time, so one source id suffices; even a zero delay runs the
    // step later from the main loop, not inside this call.
    void schedule(std::chrono::milliseconds delay, GSourceFunc step) {
        _source = g_timeout_add(static_cast<guint>(delay.count()), step, this);
    }

    static void onFinished(SoupServerMessage*, gpointer data) {
        static_cast<Delivery*>(data)->_finished = true;
    }

    // Clears _source first so the destructor won't remove a source that has already fired.
    static gboolean onHead(gpointer data) {
        auto* self = static_cast<Delivery*>(data);
        self->_source = 0;
        if (!self->_finished) {
            self->sendHead();
        }
        return G_SOURCE_REMOVE;
    }

    static gboolean onChunk(gpointer data) {
        auto* self = static_cast<Delivery*>(data);
        self->_source = 0;
        if (!self->_finished) {
            self->sendNextChunk();
        }
        return G_SOURCE_REMOVE;
    }

    // A plain body is set whole, which gives it a Content-Length, and unpausing sends everything.
    // Chunks or silentAfterHead switch to chunked encoding: silentAfterHead unpauses with the body
    // never completed, so the client gets the head and then waits; otherwise the first chunk goes
    // out at once.
    void sendHead() {
        SoupServerMessage* message = _message.get();
        soup_server_message_set_status(message, _response.status, nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        for (const auto& [name, value] : _response.headers) {
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        }
        const bool streamed = _response.silentAfterHead || !_response.chunks.empty();
        if (!streamed) {
            soup_server_message_set_response(message, _response.contentType.c_str(),
                                             SOUP_MEMORY_COPY, _response.body.data(),
                                             _response.body.size());
            soup_server_message_unpause(message);
            return;
        }
        soup_message_headers_set_content_type(headers, _response.contentType.c_str(), nullptr);
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        if (_response.silentAfterHead) {
            soup_server_message_unpause(message);
            return;
        }
        sendNextChunk();
    }

    // Each call appends one chunk, schedules the next call and unpauses so the piece is written;
    // the call after the last chunk completes the body. With chunks {"a","b"}: sendHead appends
    // "a", the first onChunk appends "b", the second completes.
    void sendNextChunk() {
        SoupMessageBody* body = soup_server_message_get_response_body(_message.get());
        if (_nextChunk < _response.chunks.size()) {
            const std::string& chunk = _response.chunks[_nextChunk++];
            soup_message_body_append(body, SOUP_MEMORY_COPY, chunk.data(), chunk.size());
            schedule(_response.delayBetweenChunks, &Delivery::onChunk);
        } else {
            soup_message_body_complete(body);
        }
        soup_server_message_unpause(_message.get());
    }

    GObjectPtr<SoupServerMessage> _message;
    ScriptedResponse _response;
    gulong _finishedHandler = 0;
    guint _source = 0;
    std::size_t _nextChunk = 0;
    bool _finished = false;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

// _released is set before the waiting sends run, so a whenReleased call made meanwhile sends at
// once; exchange empties the list first, so each waiting send runs only once even if release is
// called again.
void ResponseHold::release() {
    _released = true;
    for (auto& send : std::exchange(_waiting, {})) {
        send();
    }
}

void ResponseHold::whenReleased(std::function<void()> send) {
    if (_released) {
        send();
    } else {
        _waiting.push_back(std::move(send));
    }
}

// Certificate and key come from ACCOUNT_TEST_TLS_DIR; a file that cannot be read throws with the
// GLib message. Port 0 lets the system pick a free loopback port, read back from the first URI the
// server reports.
AccountTestService::AccountTestService() {
    GErrorPtr error;
    auto certificate = GObjectPtr<GTlsCertificate>::adopt(g_tls_certificate_new_from_files(
        (std::string(ACCOUNT_TEST_TLS_DIR) + "/server.pem").c_str(),
        (std::string(ACCOUNT_TEST_TLS_DIR) + "/server-key.pem").c_str(), error.out()));
    if (!certificate) {
        throw std::runtime_error(std::string("test certificate: ") + error->message);
    }
    _server = GObjectPtr<SoupServer>::adopt(
        soup_server_new("tls-certificate", certificate.get(), nullptr));
    // A null path registers the handler for every path, so unknown endpoints also reach handle.
    soup_server_add_handler(_server.get(), nullptr, &AccountTestService::onRequest, this, nullptr);
    if (!soup_server_listen_local(_server.get(), 0,
                                  static_cast<SoupServerListenOptions>(
                                      SOUP_SERVER_LISTEN_HTTPS | SOUP_SERVER_LISTEN_IPV4_ONLY),
                                  error.out())) {
        throw std::runtime_error(std::string("account test service: ") + error->message);
    }
    GSList* uris = soup_server_get_uris(_server.get());
    _port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

AccountTestService::~AccountTestService() {
    soup_server_disconnect(_server.get());
    _deliveries.clear();
}

std::string AccountTestService::origin() const {
    return "https://127.0.0.1:" + std::to_string(_port);
}

std::filesystem::path AccountTestService::caFile() {
    return std::filesystem::path(ACCOUNT_TEST_TLS_DIR) / "ca.pem";
}

std::filesystem::path AccountTestService::unrelatedCaFile() {
    return std::filesystem::path(ACCOUNT_TEST_TLS_DIR) / "other-ca.pem";
}

void AccountTestService::addUser(TestUser user) {
    std::string name = user.username;
    _users.insert_or_assign(std::move(name), std::move(user));
}

// newToken bumps the shared _serial before the device id does, so the first session of a fresh
// service gets token serial 1 and device id "device-2".
std::string AccountTestService::createSession(const std::string& username,
                                              const std::string& platform) {
    std::string token = newToken();
    _sessions[token] = Session{username, platform, "device-" + std::to_string(++_serial)};
    return token;
}

bool AccountTestService::hasSession(const std::string& token) const {
    return _sessions.contains(token);
}

void AccountTestService::scriptOnce(std::string path, ScriptedResponse response) {
    _once[std::move(path)].push_back(std::move(response));
}

void AccountTestService::scriptAlways(std::string path, ScriptedResponse response) {
    _always.insert_or_assign(std::move(path), std::move(response));
}

// Also drops the interceptor, so afterwards every request gets the built-in answer.
void AccountTestService::clearScripts() {
    _once.clear();
    _always.clear();
    _interceptor = nullptr;
}

// Recorded paths keep their query, so "/x" counts "/x" and "/x?a=1" but not "/xy".
std::size_t AccountTestService::requestCount(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& request : _requests) {
        if (request.path == path || request.path.starts_with(path + "?")) {
            ++count;
        }
    }
    return count;
}

void AccountTestService::appendChange(const std::string& username, nlohmann::ordered_json record) {
    _changeLogs[username].push_back(std::move(record));
}

// operator[] creates an empty log for an unknown user, so the result is empty rather than an
// error.
const std::vector<nlohmann::ordered_json>& AccountTestService::changes(
    const std::string& username) {
    return _changeLogs[username];
}

void AccountTestService::onRequest(SoupServer*, SoupServerMessage* message, const char*,
                                   GHashTable*, gpointer self) {
    static_cast<AccountTestService*>(self)->handle(message);
}

// Method, path with query, headers in arrival order and body are recorded before any answer is
// chosen, so even requests later refused or dropped appear in requests().
void AccountTestService::handle(SoupServerMessage* message) {
    GUri* uri = soup_server_message_get_uri(message);
    const std::string path = g_uri_get_path(uri);
    const char* query = g_uri_get_query(uri);

    RecordedRequest request;
    request.method = soup_server_message_get_method(message);
    request.path = query != nullptr ? path + "?" + query : path;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        request.headers.emplace_back(name, value);
    }
    GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(message));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    request.body.assign(data != nullptr ? data : "", size);
    g_bytes_unref(body);
    _requests.push_back(request);

    // Scripts are looked up by the path without its query, so one script for the sync path matches
    // every cursor.
    auto response = _interceptor ? _interceptor(request) : std::nullopt;
    if (!response) {
        response = scriptFor(path);
    }
    if (!response) {
        response = answer(request, path, query != nullptr ? query : "");
    }
    // Stealing the connection takes it from libsoup, so closing it ends the exchange with no
    // response bytes at all; no Delivery is made.
    if (response->closeConnection) {
        GIOStream* connection = soup_server_message_steal_connection(message);
        g_io_stream_close(connection, nullptr, nullptr);
        g_object_unref(connection);
        return;
    }
    _deliveries.push_back(std::make_unique<Delivery>(message, std::move(*response)));
}

// A queued one-shot answer wins over a standing one; once the queue for a path runs empty, the
// standing answer, if any, applies again.
std::optional<ScriptedResponse> AccountTestService::scriptFor(const std::string& path) {
    if (auto queued = _once.find(path); queued != _once.end() && !queued->second.empty()) {
        ScriptedResponse response = std::move(queued->second.front());
        queued->second.pop_front();
        return response;
    }
    if (auto always = _always.find(path); always != _always.end()) {
        return always->second;
    }
    return std::nullopt;
}

// The header name is matched case-insensitively and must carry "Bearer " followed by a live
// session token; substr(7) skips those seven characters. An unknown token gives nullopt, and so
// 401.
std::optional<std::string> AccountTestService::caller(const RecordedRequest& request) const {
    for (const auto& [name, value] : request.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Authorization") == 0 &&
            value.starts_with("Bearer ") && _sessions.contains(value.substr(7))) {
            return value.substr(7);
        }
    }
    return std::nullopt;
}

std::string AccountTestService::newToken() {
    // Zero-padded so that sessions, kept ordered by token, list in the order they were made.
    char token[48];
    g_snprintf(token, sizeof token, "qf_session_%08d_abcdefghijklmnopqrstu", ++_serial);
    return token;
}

// Every body must parse as a JSON object, GET included; an empty body counts as {}, and a parse
// error yields a discarded value instead of an exception. Login, second factor and ticket exchange
// need no session; every other endpoint needs a bearer token, otherwise 401.
ScriptedResponse AccountTestService::answer(const RecordedRequest& request, const std::string& path,
                                            const std::string& query) {
    const Json body = Json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return refusal(400, "invalid_request");
    }
    const bool post = request.method == "POST";
    if (post && path == apiPrefix + "/login") {
        return login(body, body.value("client_platform", ""));
    }
    if (post && path == apiPrefix + "/login/mfa") {
        return loginMfa(body);
    }
    if (!post && path == apiPrefix + "/web-sso/exchange") {
        return exchange(query);
    }
    const auto token = caller(request);
    if (!token) {
        return refusal(401, "authentication_required");
    }
    const Session& session = _sessions.at(*token);
    if (!post && path == apiPrefix + "/browser/profile") {
        const TestUser& user = _users.at(session.username);
        return ScriptedResponse::json(
            200, {{"ok", true}, {"username", user.username}, {"email_masked", user.emailMasked}});
    }
    if (post && path == apiPrefix + "/logout") {
        // Later requests with this token find no session and get 401.
        _sessions.erase(*token);
        return ScriptedResponse::json(200, {{"ok", true}});
    }
    if (!post && path == apiPrefix + "/browser/devices") {
        return devices(*token);
    }
    if (post && path == apiPrefix + "/browser/web-sso/ticket") {
        return ticket(body);
    }
    if (!post && path == apiPrefix + "/browser/sync") {
        return pull(session.username, query);
    }
    if (post && path == apiPrefix + "/browser/sync") {
        return push(session.username, body);
    }
    return refusal(404, "not_found");
}

// An unknown user and a wrong password get the same refusal. A user with otpCode gets a challenge
// id and no session yet; loginMfa makes the session.
ScriptedResponse AccountTestService::login(const Json& body, const std::string& platform) {
    const auto user = _users.find(body.value("username", ""));
    if (user == _users.end() || user->second.password != body.value("password", "")) {
        return refusal(401, "invalid_credentials");
    }
    if (user->second.otpCode) {
        std::string challenge = "challenge-" + std::to_string(++_serial);
        _challenges[challenge] = user->first;
        return ScriptedResponse::json(
            200, {{"ok", true}, {"status", "mfa_required"}, {"challenge_id", challenge}});
    }
    return signedIn(user->first, platform);
}

// The challenge is erased only on success, so a wrong code can be retried with the same id. The
// session made here always records platform "macos".
ScriptedResponse AccountTestService::loginMfa(const Json& body) {
    const auto challenge = _challenges.find(body.value("auth_challenge_id", ""));
    if (challenge == _challenges.end()) {
        return refusal(400, "challenge_invalid");
    }
    const std::string username = challenge->second;
    if (_users.at(username).otpCode != body.value("otp_code", "")) {
        return refusal(401, "otp_invalid");
    }
    _challenges.erase(challenge);
    return signedIn(username, "macos");
}

ScriptedResponse AccountTestService::signedIn(const std::string& username,
                                              const std::string& platform) {
    return ScriptedResponse::json(
        200,
        {{"ok", true}, {"status", "ok"}, {"session_token", createSession(username, platform)}});
}

// _sessions is ordered by token, and the zero-padded serials in tokens make that creation order,
// so devices list oldest first.
ScriptedResponse AccountTestService::devices(const std::string& token) {
    const std::string& username = _sessions.at(token).username;
    Json list = Json::array();
    for (const auto& [otherToken, session] : _sessions) {
        if (session.username == username) {
            list.push_back({{"device_id", session.deviceId},
                            {"platform", session.platform},
                            {"current", otherToken == token}});
        }
    }
    return ScriptedResponse::json(200, {{"ok", true}, {"devices", list}});
}

// The ticket is stored with its target, and the exchange URL points back at this service, e.g.
// "?ticket=ticket-5" on the exchange path.
ScriptedResponse AccountTestService::ticket(const Json& body) {
    const std::string target = body.value("target_path", "");
    if (!target.starts_with("/")) {
        return refusal(400, "target_invalid");
    }
    std::string ticket = "ticket-" + std::to_string(++_serial);
    _tickets[ticket] = target;
    return ScriptedResponse::json(
        200, {{"ok", true},
              {"exchange_url", origin() + apiPrefix + "/web-sso/exchange?ticket=" + ticket}});
}

// A ticket works once: it is erased after use, so a second exchange gets 400 ticket_invalid.
ScriptedResponse AccountTestService::exchange(const std::string& query) {
    const auto ticket = _tickets.find(queryValue(query, "ticket"));
    if (ticket == _tickets.end()) {
        return refusal(400, "ticket_invalid");
    }
    ScriptedResponse response = ScriptedResponse::text(302, "");
    response.contentType = "text/html";
    response.headers.emplace_back("Location", ticket->second);
    _tickets.erase(ticket);
    return response;
}

// The cursor must be a whole non-negative decimal: "", "-1" and "3x" give 400. With 120 records
// and a page size of 50, cursor 100 returns records 100 to 119 with cursor 120 and has_more false;
// cursor 500 is clamped and returns an empty page with cursor 120.
ScriptedResponse AccountTestService::pull(const std::string& username, const std::string& query) {
    const std::string text = queryValue(query, "cursor");
    char* end = nullptr;
    const long long cursor = g_ascii_strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || cursor < 0) {
        return refusal(400, "cursor_invalid");
    }
    const auto& log = _changeLogs[username];
    const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(cursor), log.size());
    const std::size_t to = std::min(log.size(), from + _syncPageSize);
    Json page = Json::array();
    for (std::size_t i = from; i < to; ++i) {
        page.push_back(log[i]);
    }
    return ScriptedResponse::json(
        200, {{"ok", true}, {"changes", page}, {"cursor", to}, {"has_more", to < log.size()}});
}

// Changes must be a non-empty array of at most 50 records; they are appended in order to the
// user's log, where the next pull finds them.
ScriptedResponse AccountTestService::push(const std::string& username, const Json& body) {
    const auto changes = body.find("changes");
    if (changes == body.end() || !changes->is_array() || changes->empty()) {
        return refusal(400, "changes_invalid");
    }
    if (changes->size() > 50) {
        return refusal(400, "too_many_changes");
    }
    for (const auto& change : *changes) {
        _changeLogs[username].push_back(change);
    }
    return ScriptedResponse::json(200, {{"ok", true}});
}

}  // namespace quillfern::test
