#pragma once

#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

#include "async/g_object_ptr.h"

namespace quillfern {

// A page's pending request for device resources, answered once with grant or deny for the
// whole request. The page waits until the answer; a request dropped unanswered is denied, so
// that no page waits forever.
class PermissionRequest {
  public:
    // Null when the engine's request is not about a device resource the browser asks about.
    static std::unique_ptr<PermissionRequest> from(WebKitPermissionRequest* request,
                                                   const char* pageUri);
    PermissionRequest(const PermissionRequest&) = delete;
    PermissionRequest& operator=(const PermissionRequest&) = delete;
    ~PermissionRequest();

    // The origin of the asking page, for example "https://example.com:8443".
    const std::string& origin() const { return _origin; }
    // Names of the requested resource types: "CAMERA", "MICROPHONE" or "CAMERA_AND_MICROPHONE".
    const std::vector<std::string>& resources() const { return _resources; }

    void answer(bool allow);

  private:
    PermissionRequest(WebKitPermissionRequest* request, std::string origin,
                      std::vector<std::string> resources);

    GObjectPtr<WebKitPermissionRequest> _request;
    std::string _origin;
    std::vector<std::string> _resources;
    bool _answered = false;
};

}  // namespace quillfern
