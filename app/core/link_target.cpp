/*
 * Turns how a navigation came about into where it opens; a window that a script asks for on its
 * own is dropped first.
 */
#include "core/link_target.h"

namespace quillfern {

namespace {
constexpr unsigned kMiddleButton = 2;
}

LinkTarget linkTarget(const LinkActivation& activation) {
    if (activation.newWindow && !activation.userGesture) {
        return LinkTarget::Nowhere;
    }
    bool userLink = activation.linkClicked || activation.newWindow;
    // A middle click with Shift, for example, gives NewTabInFront.
    if (userLink && (activation.mouseButton == kMiddleButton || activation.control)) {
        return activation.shift ? LinkTarget::NewTabInFront : LinkTarget::NewTabBehind;
    }
    return activation.newWindow ? LinkTarget::NewTabInFront : LinkTarget::ThisTab;
}

}  // namespace quillfern
