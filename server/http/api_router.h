#pragma once

#include "http/http_exchange.h"
#include "service/account_service.h"
#include "service/sync_service.h"

namespace quillfern::server {

// The JSON API under /api/account/: routes a request to its endpoint and wraps the result in
// the envelope: {"ok": true, ...} on success, {"ok": false, "error": CODE} on refusal.
class ApiRouter {
  public:
    explicit ApiRouter(const AccountService& accounts) : _accounts(accounts) {}

    static bool handles(const HttpRequest& request);
    HttpResponse handle(const HttpRequest& request, AccountStore& store) const;

    static HttpResponse refusal(int status, const std::string& code);

  private:
    Json answer(const HttpRequest& request, AccountStore& store) const;
    static std::string bearerToken(const HttpRequest& request);

    const AccountService& _accounts;
    SyncService _sync;
};

}  // namespace quillfern::server
