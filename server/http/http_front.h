#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http/connection_limits.h"
#include "http/http_exchange.h"
#include "http/round_robin_queue.h"
#include "storage/store_pool.h"

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace quillfern::server {

struct ListenOptions {
    std::string host = "127.0.0.1";
    int port = 0;          // 0: any free port
    std::string certFile;  // both empty: plain HTTP behind a reverse proxy
    std::string keyFile;
    bool trustForwardedFor = false;  // take the client address from X-Forwarded-For
    // Workers mostly wait on the store (a disk flush, a database round trip), not on a core; and
    // on SQLite, the pushes waiting while a commit flushes share the next one, as many as there
    // are workers waiting.
    int workerThreads = 16;
    int passwordThreads = 2;  // for requests that hash or check a password
    ConnectionLimits limits;
};

// The HTTP side on SoupServer. The main loop only reads requests and writes answers; each
// request's work runs on a worker thread with a store connection of its own, and its answer
// returns to the main loop. Requests that may spend an Argon2id verification (sign-in and the
// web forms) have workers of their own, so a wave of sign-ins never queues the sync requests,
// and they serve the client addresses in turn.
class ConnectionGate;

class HttpFront {
  public:
    using Handler = std::function<HttpResponse(const HttpRequest&, AccountStore&)>;

    // Listens at once; throws std::runtime_error when it cannot (address in use, bad key).
    HttpFront(ListenOptions options, Handler handler, StorePool& stores);
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;
    ~HttpFront();

    int port() const { return _port; }
    bool tls() const { return !_options.certFile.empty(); }

    // Runs `job` on a worker with a connection (housekeeping such as purging expired rows).
    void runInBackground(std::function<void(AccountStore&)> job);

  private:
    class Work;
    static void onRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                          gpointer self);
    static void runWork(gpointer work, gpointer self);
    static void runPasswordWork(gpointer, gpointer self);
    HttpRequest readRequest(SoupServerMessage* message) const;
    static bool mayCheckPassword(const HttpRequest& request);

    ListenOptions _options;
    Handler _handler;
    StorePool& _stores;
    SoupServer* _server = nullptr;
    std::unique_ptr<ConnectionGate> _gate;
    GThreadPool* _pool = nullptr;
    GThreadPool* _passwordPool = nullptr;
    // The password workers take their requests from here, each client address in turn: one
    // address's flood of sign-ins or sign-ups cannot hold both workers while others wait.
    RoundRobinQueue<Work*> _passwordQueue;
    GMainContext* _context = nullptr;
    int _port = 0;
    std::shared_ptr<bool> _open = std::make_shared<bool>(true);
};

// Sets one complete answer on a message (status, headers, body, no caching of account data).
void applyResponse(SoupServerMessage* message, const HttpResponse& response);

}  // namespace quillfern::server
