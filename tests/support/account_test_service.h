#pragma once

#include <glib.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/g_object_ptr.h"

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace quillfern::test {

using Header = std::pair<std::string, std::string>;

// Holds back the answers that carry it until the test releases them: for a case that acts
// while a request is on its way, however long the machine takes to get that far.
class ResponseHold {
  public:
    // Sends every answer held so far, and any later one at once.
    void release();
    // Runs `send` on release, or at once when released already.
    void whenReleased(std::function<void()> send);

  private:
    bool _released = false;
    std::vector<std::function<void()>> _waiting;
};

// One answer the test dictates instead of the service's own.
struct ScriptedResponse {
    int status = 200;
    std::string body;  // sent byte for byte, with a Content-Length
    std::string contentType = "application/json";
    std::vector<Header> headers;
    std::chrono::milliseconds delayBeforeHead{0};
    // When set, nothing is sent before its release (and `delayBeforeHead` after it).
    std::shared_ptr<ResponseHold> hold;
    // When set, the body is sent chunked, one piece at a time, instead of `body`.
    std::vector<std::string> chunks;
    std::chrono::milliseconds delayBetweenChunks{0};
    bool silentAfterHead = false;  // the head is sent, then nothing more, connection kept open
    bool closeConnection = false;  // the connection is dropped without any answer

    static ScriptedResponse json(int status, const nlohmann::ordered_json& body);
    static ScriptedResponse text(int status, std::string body);
};

struct RecordedRequest {
    std::string method;
    std::string path;             // with the query, when there is one
    std::vector<Header> headers;  // in the order received
    std::string body;
};

struct TestUser {
    std::string username;
    std::string password;
    std::string emailMasked;
    std::optional<std::string> otpCode;  // set: sign-in needs this second factor
};

// The account service, for tests: a real HTTPS server on 127.0.0.1 (test certificate, see
// tls/README.md) served from the test's main loop. By default it speaks the whole protocol with
// real state: users, second factor, sessions, profile, devices, single-sign-on tickets and a
// change log with cursors and pages. Any endpoint can be scripted to answer otherwise.
class AccountTestService {
  public:
    AccountTestService();
    AccountTestService(const AccountTestService&) = delete;
    AccountTestService& operator=(const AccountTestService&) = delete;
    ~AccountTestService();

    std::string origin() const;  // "https://127.0.0.1:<port>"
    static std::filesystem::path caFile();
    static std::filesystem::path unrelatedCaFile();

    void addUser(TestUser user);
    // A session as a sign-in from `platform` would make it; gives its token.
    std::string createSession(const std::string& username, const std::string& platform = "macos");
    bool hasSession(const std::string& token) const;

    // The next request to `path` (without query) gets `response`; several queue in order.
    void scriptOnce(std::string path, ScriptedResponse response);
    // Every request to `path` gets `response` until `clearScripts`.
    void scriptAlways(std::string path, ScriptedResponse response);
    void clearScripts();
    // Sees every request before the scripts and the service do; an answer it gives is sent
    // instead, none lets the request go on. For answers that depend on the request or on how
    // many came before (the n-th push refused, a cursor that grows) until `clearScripts`.
    using Interceptor = std::function<std::optional<ScriptedResponse>(const RecordedRequest&)>;
    void intercept(Interceptor interceptor) { _interceptor = std::move(interceptor); }

    const std::vector<RecordedRequest>& requests() const { return _requests; }
    std::size_t requestCount(const std::string& path) const;
    const RecordedRequest& lastRequest() const { return _requests.back(); }

    // The account's change log, oldest first; a cursor is the number of records already read.
    void appendChange(const std::string& username, nlohmann::ordered_json record);
    const std::vector<nlohmann::ordered_json>& changes(const std::string& username);
    void setSyncPageSize(std::size_t records) { _syncPageSize = records; }

  private:
    struct Session {
        std::string username;
        std::string platform;
        std::string deviceId;
    };
    class Delivery;
    using Json = nlohmann::ordered_json;

    static void onRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                          gpointer self);
    void handle(SoupServerMessage* message);
    std::optional<ScriptedResponse> scriptFor(const std::string& path);
    ScriptedResponse answer(const RecordedRequest& request, const std::string& path,
                            const std::string& query);
    std::optional<std::string> caller(const RecordedRequest& request) const;
    std::string newToken();

    ScriptedResponse login(const Json& body, const std::string& platform);
    ScriptedResponse loginMfa(const Json& body);
    ScriptedResponse signedIn(const std::string& username, const std::string& platform);
    ScriptedResponse devices(const std::string& token);
    ScriptedResponse ticket(const Json& body);
    ScriptedResponse exchange(const std::string& query);
    ScriptedResponse pull(const std::string& username, const std::string& query);
    ScriptedResponse push(const std::string& username, const Json& body);

    GObjectPtr<SoupServer> _server;
    int _port = 0;
    std::vector<RecordedRequest> _requests;
    std::map<std::string, std::deque<ScriptedResponse>> _once;
    std::map<std::string, ScriptedResponse> _always;
    Interceptor _interceptor;
    std::list<std::unique_ptr<Delivery>> _deliveries;

    std::map<std::string, TestUser> _users;
    std::map<std::string, Session> _sessions;              // by token
    std::map<std::string, std::string> _challenges;        // challenge id -> user name
    std::map<std::string, std::string> _tickets;           // ticket -> target path
    std::map<std::string, std::vector<Json>> _changeLogs;  // by user name
    std::size_t _syncPageSize = 50;
    int _serial = 0;
};

}  // namespace quillfern::test
