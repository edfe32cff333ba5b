#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

typedef struct _SoupSession SoupSession;

namespace quillfern::test {

struct ServerAnswer {
    int status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::vector<std::string> setCookies;
    std::string body;
    nlohmann::ordered_json json() const;
    std::string error() const;  // the envelope's "error", or ""
};

struct ServerCall {
    std::string method = "GET";
    std::string path;
    std::optional<std::string> body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

// An HTTPS client of the account server for its own tests: trusts the test authority, follows
// no redirect, and runs the default main loop while it waits, so an in-process server answers.
class ServerTestClient {
  public:
    explicit ServerTestClient(std::string origin);
    ServerTestClient(const ServerTestClient&) = delete;
    ServerTestClient& operator=(const ServerTestClient&) = delete;
    ~ServerTestClient();

    ServerAnswer send(const ServerCall& call);
    // Several calls in flight at once, answered in the order given.
    std::vector<ServerAnswer> sendTogether(const std::vector<ServerCall>& calls);

    ServerAnswer get(const std::string& path, const std::string& token = "");
    ServerAnswer post(const std::string& path, const nlohmann::ordered_json& body,
                      const std::string& token = "");

  private:
    std::string _origin;
    SoupSession* _session;
};

}  // namespace quillfern::test
