#pragma once

#include <libsoup/soup.h>

#include <string>
#include <string_view>

#include "async/g_object_ptr.h"

namespace quillfern::test {

// A web site on 127.0.0.1 (a free port) whose pages all need HTTP Basic authentication: a
// request without the right user name and password gets 401 with a Basic challenge, one with
// them gets a page titled "Signed in as <user>". Runs on the default main context.
class BasicAuthServer {
  public:
    static constexpr std::string_view kUser = "reader";
    static constexpr std::string_view kPassword = "open sesame";
    static constexpr std::string_view kRealm = "Quillfern test";

    BasicAuthServer();
    BasicAuthServer(const BasicAuthServer&) = delete;
    BasicAuthServer& operator=(const BasicAuthServer&) = delete;
    ~BasicAuthServer();

    // "http://127.0.0.1:<port>" followed by `path` (which starts with "/").
    std::string url(std::string_view path) const;
    // How many requests were answered with the page, and how many with a challenge.
    int signedInRequests() const { return _signedIn; }
    int challenges() const { return _challenges; }

  private:
    static void onRequest(SoupServer* server, SoupServerMessage* message, const char* path,
                          GHashTable* query, gpointer self);
    static gboolean checkPassword(SoupAuthDomain* domain, SoupServerMessage* message,
                                  const char* user, const char* password, gpointer self);
    static void onRequestFinished(SoupServer* server, SoupServerMessage* message, gpointer self);

    GObjectPtr<SoupServer> _server;
    GObjectPtr<SoupAuthDomain> _domain;
    int _port = 0;
    int _signedIn = 0;
    int _challenges = 0;
};

}  // namespace quillfern::test
