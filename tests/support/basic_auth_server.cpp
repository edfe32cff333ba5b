/*
 * Runs a plain-HTTP site on a free loopback port behind a libsoup Basic auth domain covering every
 * path. The domain checks each request's credentials with checkPassword; accepted requests reach
 * onRequest, which counts them and serves the page, while refused ones get 401 from the domain and
 * are counted in onRequestFinished.
 */
#include "support/basic_auth_server.h"

#include <stdexcept>

#include "async/g_char_ptr.h"
#include "async/g_error_ptr.h"

namespace quillfern::test {

// Port 0 lets the system pick the port, read back from the first URI; failing to listen throws.
BasicAuthServer::BasicAuthServer()
    : _server(GObjectPtr<SoupServer>::adopt(soup_server_new(nullptr, nullptr))),
      _domain(GObjectPtr<SoupAuthDomain>::adopt(soup_auth_domain_basic_new(
          "realm", std::string(kRealm).c_str(), "auth-callback", &BasicAuthServer::checkPassword,
          "auth-data", this, nullptr))) {
    soup_auth_domain_add_path(_domain.get(), "/");
    soup_server_add_auth_domain(_server.get(), _domain.get());
    soup_server_add_handler(_server.get(), nullptr, &BasicAuthServer::onRequest, this, nullptr);
    g_signal_connect(_server.get(), "request-finished",
                     G_CALLBACK(&BasicAuthServer::onRequestFinished), this);
    GErrorPtr error;
    if (!soup_server_listen_local(_server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out())) {
        throw std::runtime_error(std::string("auth server cannot listen: ") + error->message);
    }
    GSList* uris = soup_server_get_uris(_server.get());
    _port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

// Handlers are disconnected first so no callback holding this can run during teardown.
BasicAuthServer::~BasicAuthServer() {
    g_signal_handlers_disconnect_by_data(_server.get(), this);
    soup_server_remove_auth_domain(_server.get(), _domain.get());
    soup_server_remove_handler(_server.get(), nullptr);
    soup_server_disconnect(_server.get());
}

std::string BasicAuthServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + std::string(path);
}

gboolean BasicAuthServer::checkPassword(SoupAuthDomain*, SoupServerMessage*, const char* user,
                                        const char* password, gpointer) {
    // Comparing against the string_view members compares contents, not pointers.
    return user == kUser && password == kPassword ? TRUE : FALSE;
}

// Counts every finished request answered 401, which here are the Basic challenges for missing or
// wrong credentials.
void BasicAuthServer::onRequestFinished(SoupServer*, SoupServerMessage* message, gpointer self) {
    if (soup_server_message_get_status(message) == SOUP_STATUS_UNAUTHORIZED) {
        ++static_cast<BasicAuthServer*>(self)->_challenges;
    }
}

// Reached only by requests the domain accepted; the others were answered 401 before.
void BasicAuthServer::onRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                                gpointer self) {
    auto* server = static_cast<BasicAuthServer*>(self);
    ++server->_signedIn;
    // The title names kUser so a test can tell the signed-in page loaded.
    std::string body = "<!DOCTYPE html><html><head><title>Signed in as " + std::string(kUser) +
                       "</title></head><body>Welcome</body></html>";
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY,
                                     body.data(), body.size());
}

}  // namespace quillfern::test
