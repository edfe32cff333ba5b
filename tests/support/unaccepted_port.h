#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillfern::test {

// A port on 127.0.0.1 that takes no connection: it listens (so nothing refuses), but never
// accepts, and its backlog is filled first, so that a new connection is neither accepted nor
// refused; as a host behind a firewall that drops packets looks. Loads from it end in the
// engine's own time-out.
class UnacceptedPort {
  public:
    UnacceptedPort();
    UnacceptedPort(const UnacceptedPort&) = delete;
    UnacceptedPort& operator=(const UnacceptedPort&) = delete;
    ~UnacceptedPort();

    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path) const;

  private:
    int _listening = -1;
    int _port = 0;
    // The connections that fill the backlog.
    std::vector<int> _waiting;
};

}  // namespace quillfern::test
