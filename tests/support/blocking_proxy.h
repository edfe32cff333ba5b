#pragma once

#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "async/g_object_ptr.h"

namespace quillfern::test {

// An HTTP proxy on 127.0.0.1 that answers for any host without going anywhere, so that pages
// of any site load offline, and that records every request it gets. A web view whose network
// session uses it shows by the proxy's log which requests it made and which it held back.
//   - an address given to `setPage` gets its page;
//   - any other address gets a small script (addresses ending in ".js") or a 1x1 image;
//   - a tunnel (CONNECT, for https) is recorded as "CONNECT host:port" and refused.
class BlockingProxy {
  public:
    BlockingProxy();
    BlockingProxy(const BlockingProxy&) = delete;
    BlockingProxy& operator=(const BlockingProxy&) = delete;
    ~BlockingProxy();

    // "http://127.0.0.1:<port>", for the session's proxy settings.
    std::string url() const;
    void setPage(const std::string& address, std::string html);
    // Every request so far, in arrival order: the absolute address, or "CONNECT host:port".
    const std::vector<std::string>& requests() const { return _state->requests; }
    void clearRequests() { _state->requests.clear(); }

  private:
    struct State {
        std::map<std::string, std::string> pages;
        std::vector<std::string> requests;
    };

    static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*,
                               gpointer self);

    GObjectPtr<GSocketService> _service;
    int _port = 0;
    // Shared with the connections still being answered, which may outlive the proxy.
    std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace quillfern::test
