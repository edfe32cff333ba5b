/*
 * Parses request bodies into one JSON object and reads optional text members from it. Every parse,
 * depth or type failure becomes ApiError 400 "invalid_request".
 */
#include "protocol/json_body.h"

#include "protocol/api_error.h"

namespace quillfern::server {
namespace {

struct TooDeep {};

}  // namespace

Json parseJsonObject(std::string_view body) {
    Json value;
    try {
        value =
            Json::parse(body.begin(), body.end(), [](int depth, Json::parse_event_t event, Json&) {
                // `depth` counts the containers around this one.
                const bool opens = event == Json::parse_event_t::object_start ||
                                   event == Json::parse_event_t::array_start;
                // Example: the top-level object opens at depth 0 and counts as 1; with a limit of
                // 8, the ninth nested container throws.
                if (opens && depth + 1 > BodyLimits::maxJsonDepth) {
                    // A private type that unwinds out of the parser callback and is caught apart
                    // from the library's own exceptions.
                    throw TooDeep{};
                }
                return true;
            });
    } catch (const TooDeep&) {
        throw ApiError(400, "invalid_request");
    } catch (const Json::exception&) {
        throw ApiError(400, "invalid_request");
    }
    if (!value.is_object()) {
        throw ApiError(400, "invalid_request");
    }
    return value;
}

const std::string* textMember(const Json& object, const char* name) {
    const auto member = object.find(name);
    // A JSON null is treated like an absent member.
    if (member == object.end() || member->is_null()) {
        return nullptr;
    }
    if (!member->is_string()) {
        throw ApiError(400, "invalid_request");
    }
    // The pointer refers into `object` and stays valid only while that object lives unchanged.
    return member->get_ptr<const std::string*>();
}

}  // namespace quillfern::server
