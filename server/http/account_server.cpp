/*
 * Builds the running service in a fixed order: settings, hasher, a store pool whose factory opens
 * its own copy of the store location, then the account service, API router, web pages and HTTP
 * front. The front passes each request, with a store, to handle, which sends API paths to
 * ApiRouter and all others to WebPages. A timer every 300 seconds purges expired records on a
 * background store.
 */
#include "http/account_server.h"

#include "service/service_limits.h"

namespace quillfern::server {

AccountServer::AccountServer(ServerSettings settings, const Clock& clock)
    : _settings(std::move(settings)),
      _clock(clock),
      _hasher(_settings.passwordCost),
      _stores([location = _settings.store]() { return location.open(); }) {
    // The store is prepared before the front exists, so no request can arrive first.
    _settings.store.prepare(_clock.nowMs());
    // The origin may name the port the front was given (port 0): it is set once the front
    // listens, before the main loop reads any request.
    auto handler = [this](const HttpRequest& request, AccountStore& store) {
        return handle(request, store);
    };
    _accounts = std::make_unique<AccountService>(_clock, _hasher, _settings.origin);
    _api = std::make_unique<ApiRouter>(*_accounts);
    _pages = std::make_unique<WebPages>(*_accounts);
    _front = std::make_unique<HttpFront>(_settings.listen, handler, _stores);
    if (_settings.origin.empty()) {
        const std::string& host = _settings.listen.host;
        const std::string written = host.find(':') != std::string::npos ? "[" + host + "]" : host;
        _accounts->setOrigin("https://" + written + ":" + std::to_string(_front->port()));
    }
    _purgeTimer = g_timeout_add_seconds(300, &AccountServer::onPurge, this);
}

AccountServer::~AccountServer() {
    // The timer goes first, so onPurge cannot fire against a front being torn down.
    g_source_remove(_purgeTimer);
    _front.reset();
}

gboolean AccountServer::onPurge(gpointer self) {
    auto* server = static_cast<AccountServer*>(self);
    const std::int64_t now = server->_clock.nowMs();
    // now is fixed when the timer fires; throttle records older than now minus the throttle window
    // are purged with the expired ones.
    server->_front->runInBackground([now](AccountStore& store) {
        store.purgeExpired(now, now - ServiceLimits::throttleWindow);
    });
    return G_SOURCE_CONTINUE;
}

HttpResponse AccountServer::handle(const HttpRequest& request, AccountStore& store) const {
    if (ApiRouter::handles(request)) {
        return _api->handle(request, store);
    }
    return _pages->handle(request, store);
}

}  // namespace quillfern::server
