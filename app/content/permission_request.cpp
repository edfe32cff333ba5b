/*
 * Wraps the engine's camera and microphone requests. `from` keeps only those, with the asking
 * page's origin as text and the resource names. The object holds the engine request until it is
 * answered once, and the destructor denies any request still unanswered.
 */
#include "content/permission_request.h"

#include <memory>

#include "async/g_char_ptr.h"

namespace quillfern {
namespace {

// A null address gives an empty origin, and so does an origin the engine cannot turn into text.
std::string originOf(const char* pageUri) {
    if (pageUri == nullptr) {
        return "";
    }
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(pageUri);
    GCharPtr text(webkit_security_origin_to_string(origin));
    std::string result = text ? text.get() : "";
    // The origin object is released once its text has been copied into the result.
    webkit_security_origin_unref(origin);
    return result;
}

// The engine reports camera and microphone together as one request; other kinds of request
// (location, notifications, pointer lock, ...) are left to the engine, which denies them.
std::vector<std::string> resourcesOf(WebKitPermissionRequest* request) {
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        return {};
    }
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    bool camera = webkit_user_media_permission_is_for_video_device(media);
    bool microphone = webkit_user_media_permission_is_for_audio_device(media);
    if (camera && microphone) {
        return {"CAMERA_AND_MICROPHONE"};
    }
    if (camera) {
        return {"CAMERA"};
    }
    if (microphone) {
        return {"MICROPHONE"};
    }
    return {};
}

}  // namespace

std::unique_ptr<PermissionRequest> PermissionRequest::from(WebKitPermissionRequest* request,
                                                           const char* pageUri) {
    auto resources = resourcesOf(request);
    // Any other kind of request makes no object, so nothing here answers it.
    if (resources.empty()) {
        return nullptr;
    }
    return std::unique_ptr<PermissionRequest>(
        new PermissionRequest(request, originOf(pageUri), std::move(resources)));
}

PermissionRequest::PermissionRequest(WebKitPermissionRequest* request, std::string origin,
                                     std::vector<std::string> resources)
    : _request(GObjectPtr<WebKitPermissionRequest>::retain(request)),
      _origin(std::move(origin)),
      _resources(std::move(resources)) {}

PermissionRequest::~PermissionRequest() {
    answer(false);
}

void PermissionRequest::answer(bool allow) {
    // The first answer wins: a later call, such as the destructor's deny after a grant, does
    // nothing.
    if (_answered) {
        return;
    }
    _answered = true;
    if (allow) {
        webkit_permission_request_allow(_request.get());
    } else {
        webkit_permission_request_deny(_request.get());
    }
}

}  // namespace quillfern
