#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace quillfern::server {

using Json = nlohmann::ordered_json;

// The limits of what a request may carry.
struct BodyLimits {
    static constexpr std::size_t maxApiBytes = 256 * 1024;  // a push of 50 full records fits
    static constexpr std::size_t maxFormBytes = 16 * 1024;
    static constexpr int maxJsonDepth = 8;
};

// A request body as one JSON object: strict UTF-8, at most BodyLimits::maxJsonDepth objects
// and arrays inside each other.
// Anything else throws ApiError (400, "invalid_request").
Json parseJsonObject(std::string_view body);

// Reads one member of a request object; none when absent, ApiError 400 "invalid_request" when
// of another type.
const std::string* textMember(const Json& object, const char* name);

}  // namespace quillfern::server
