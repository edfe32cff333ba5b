#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.h"
#include "content/permission_request.h"
#include "core/dialogs.h"

namespace quillfern {

// Asks the user, every time, whether a page may use the device resources it asks for. Nothing
// is remembered; each request gets its own dialog, which answers only that request.
class PermissionPrompt {
  public:
    using Translate = std::function<std::string(std::string_view key)>;

    PermissionPrompt(Dialogs& dialogs, Translate t) : _dialogs(dialogs), _t(std::move(t)) {}

    // True grants the whole request; "ui_deny" and a dismissed dialog deny all of it.
    Task<bool> askPermission(const PermissionRequest& request);
    Task<bool> ask(std::string origin, std::vector<std::string> resources);

  private:
    Dialogs& _dialogs;
    Translate _t;
};

}  // namespace quillfern
