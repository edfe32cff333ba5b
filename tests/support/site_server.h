#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "async/g_object_ptr.h"

namespace quillfern::test {

// A small web site on 127.0.0.1 (a free port) for tests that load pages in a real web view.
// It serves the pages of tests/support/site and a few answers of its own:
//   /slow          a titled page, answered after `slowDelay`
//   /never         never answered
//   /stall         the head and the start of a page (enough to show it), then nothing more
//   /download      a text file as an attachment (Content-Disposition)
//   /binary        application/octet-stream without Content-Disposition
//   /cookie        a titled page that sets the cookie "visited=yes"
// Every request is recorded. Runs on the default main context.
class SiteServer {
  public:
    struct Request {
        std::string method;
        std::string path;
        std::string cookie;  // the Cookie header as sent, "" without one
    };

    enum class Scheme { Http, Https };

    // On `port`, or on a free one when it is 0. Over https it shows the test certificate
    // (tests/support/tls), whose authority the engine does not trust: every load fails its
    // certificate check.
    explicit SiteServer(int port = 0, Scheme scheme = Scheme::Http);
    SiteServer(const SiteServer&) = delete;
    SiteServer& operator=(const SiteServer&) = delete;
    ~SiteServer();

    // "http://127.0.0.1:<port>" (or https) followed by `path` (which starts with "/").
    std::string url(std::string_view path) const;
    std::string host() const { return "127.0.0.1"; }
    int port() const { return _port; }
    const std::vector<Request>& requests() const { return _requests; }
    // How many requests asked for `path`.
    int requestCount(std::string_view path) const;

    std::chrono::milliseconds slowDelay{1500};

  private:
    static void onRequest(SoupServer* server, SoupServerMessage* message, const char* path,
                          GHashTable* query, gpointer self);
    void answer(SoupServerMessage* message, const std::string& path);
    void answerLater(SoupServerMessage* message);

    GObjectPtr<SoupServer> _server;
    int _port = 0;
    Scheme _scheme;
    std::vector<Request> _requests;
};

// An address on 127.0.0.1 at a port that nothing listens on, for loads that must fail to
// connect.
std::string closedPortUrl();

// The bytes of a small PNG image, the site's icon (/icon.png).
std::string siteIconPng();

}  // namespace quillfern::test
