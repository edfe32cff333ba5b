/*
 * Maps paths under /api/account/ to AccountService and SyncService calls and wraps their JSON in
 * the envelope. handle turns any ApiError into a refusal with its status and code; other
 * exceptions pass on to the caller. Each endpoint except login and login/mfa authenticates the
 * bearer token first, so those two are the only ones that work without it.
 */
#include "http/api_router.h"

#include "protocol/api_error.h"

namespace quillfern::server {
namespace {

const std::string api = "/api/account/";

Json parseBody(const HttpRequest& request) {
    return parseJsonObject(request.body);
}

}  // namespace

bool ApiRouter::handles(const HttpRequest& request) {
    // web-sso/exchange lies under the API prefix but is left to WebPages.
    return request.path.starts_with(api) && request.path != api + "web-sso/exchange";
}

HttpResponse ApiRouter::refusal(int status, const std::string& code) {
    HttpResponse response;
    response.status = status;
    response.body = Json{{"ok", false}, {"error", code}}.dump();
    // Tells a throttled client to wait 900 seconds.
    if (status == 429) {
        response.headers.emplace_back("Retry-After", "900");
    }
    return response;
}

HttpResponse ApiRouter::handle(const HttpRequest& request, AccountStore& store) const {
    try {
        // The answer's members are copied onto {"ok": true}; the response keeps its default status
        // and headers.
        Json members = answer(request, store);
        Json body = {{"ok", true}};
        for (auto& [name, value] : members.items()) {
            body[name] = std::move(value);
        }
        HttpResponse response;
        response.body = body.dump();
        return response;
    } catch (const ApiError& error) {
        return refusal(error.status(), error.code());
    }
}

std::string ApiRouter::bearerToken(const HttpRequest& request) {
    const std::string* authorization = request.header("authorization");
    // The match is exact and case-sensitive: "bearer x" or a bare "Bearer" gets 401.
    if (authorization == nullptr || !authorization->starts_with("Bearer ")) {
        throw ApiError(401, "authentication_required");
    }
    return authorization->substr(7);
}

Json ApiRouter::answer(const HttpRequest& request, AccountStore& store) const {
    const std::string endpoint = request.path.substr(api.size());
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    const bool known = endpoint == "login" || endpoint == "login/mfa" || endpoint == "logout" ||
                       endpoint == "browser/profile" || endpoint == "browser/devices" ||
                       endpoint == "browser/web-sso/ticket" || endpoint == "browser/sync";
    // The path is checked before the method, so any method on an unknown path gives 404.
    if (!known) {
        throw ApiError(404, "not_found");
    }
    const bool wantsPost = endpoint == "login" || endpoint == "login/mfa" || endpoint == "logout" ||
                           endpoint == "browser/web-sso/ticket";
    // The four POST endpoints refuse every other method; browser/sync takes GET to pull and POST
    // to push; the rest take only GET. For example, GET login gives 405.
    if ((wantsPost && !post) || (!wantsPost && !get && !(endpoint == "browser/sync" && post))) {
        throw ApiError(405, "method_not_allowed");
    }

    if (endpoint == "login") {
        return _accounts.login(store, parseBody(request), request.clientAddress);
    }
    if (endpoint == "login/mfa") {
        return _accounts.completeLogin(store, parseBody(request), request.clientAddress);
    }
    // The token is read only after the path and method pass.
    const std::string token = bearerToken(request);
    const Device caller = _accounts.authenticate(store, token);
    // Logout runs only once authenticate has returned for this token.
    if (endpoint == "logout") {
        _accounts.logout(store, token);
        return Json::object();
    }
    if (endpoint == "browser/profile") {
        return _accounts.profile(store, caller);
    }
    if (endpoint == "browser/devices") {
        return _accounts.devices(store, caller);
    }
    if (endpoint == "browser/web-sso/ticket") {
        return _accounts.ticket(store, caller, parseBody(request));
    }
    // Only browser/sync is left by this point.
    if (post) {
        return _sync.push(store, caller, parseBody(request));
    }
    const auto query = decodeForm(request.query);
    const auto cursor = query.find("cursor");
    // An absent cursor is passed as nullptr; an empty one is passed as a pointer to an empty
    // string.
    return _sync.pull(store, caller, cursor != query.end() ? &cursor->second : nullptr);
}

}  // namespace quillfern::server
