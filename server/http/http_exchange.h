#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quillfern::server {

// One request as the handlers see it, taken off the toolkit's message on the main thread.
struct HttpRequest {
    std::string method;
    std::string path;
    std::string query;                           // without "?", still encoded
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string clientAddress;

    const std::string* header(const std::string& lowerCaseName) const {
        const auto found = headers.find(lowerCaseName);
        return found != headers.end() ? &found->second : nullptr;
    }
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Decodes an application/x-www-form-urlencoded text (a query or a form body).
std::map<std::string, std::string> decodeForm(const std::string& encoded);

}  // namespace quillfern::server
