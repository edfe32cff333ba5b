#pragma once

#include <memory>
#include <string>

#include "http/api_router.h"
#include "http/http_front.h"
#include "service/account_service.h"
#include "storage/store_location.h"
#include "storage/store_pool.h"
#include "support/clock.h"
#include "support/password_hasher.h"
#include "web/web_pages.h"

namespace quillfern::server {

struct ServerSettings {
    StoreLocation store{"", ""};
    ListenOptions listen;
    std::string origin;  // empty: https:// and the listening address and port
    PasswordHasher::Cost passwordCost = PasswordHasher::Cost::interactive();
};

// The whole service, wired: store, services, API, web pages and the HTTP front. Listens while
// it lives, serving from the thread-default main loop, which the caller runs.
class AccountServer {
  public:
    AccountServer(ServerSettings settings, const Clock& clock);
    AccountServer(const AccountServer&) = delete;
    AccountServer& operator=(const AccountServer&) = delete;
    ~AccountServer();

    const std::string& origin() const { return _accounts->origin(); }
    int port() const { return _front->port(); }
    const AccountService& accounts() const { return *_accounts; }
    StorePool& stores() { return _stores; }

  private:
    HttpResponse handle(const HttpRequest& request, AccountStore& store) const;
    static gboolean onPurge(gpointer self);

    ServerSettings _settings;
    const Clock& _clock;
    PasswordHasher _hasher;
    StorePool _stores;
    std::unique_ptr<AccountService> _accounts;
    std::unique_ptr<ApiRouter> _api;
    std::unique_ptr<WebPages> _pages;
    std::unique_ptr<HttpFront> _front;
    guint _purgeTimer = 0;
};

}  // namespace quillfern::server
