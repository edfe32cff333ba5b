/*
 * Builds a dialog from a page's request, with the origin on the first line and the resources after
 * it, and grants only when the user picks the filled Allow button.
 */
#include "content/permission_prompt.h"

namespace quillfern {

Task<bool> PermissionPrompt::askPermission(const PermissionRequest& request) {
    return ask(request.origin(), request.resources());
}

Task<bool> PermissionPrompt::ask(std::string origin, std::vector<std::string> resources) {
    std::string body = origin + "\n";
    for (std::size_t i = 0; i < resources.size(); ++i) {
        body += (i == 0 ? "" : ", ") + resources[i];
    }
    DialogRequest request{
        .title = _t("ui_website_permission"),
        .body = std::move(body),
        .plainButton = _t("ui_deny"),
        .filledButton = _t("ui_allow"),
    };
    auto answer = co_await _dialogs.ask(std::move(request));
    // No answer at all, as from a dismissed dialog, gives false, and so does the plain Deny
    // button.
    co_return answer && answer->button == DialogButton::filled;
}

}  // namespace quillfern
