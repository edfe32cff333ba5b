/*
 * Gives a tab's label, using the new-tab text when the title is empty, and picks its icon by
 * privacy.
 */
#include "ui/tab_title.h"

namespace quillfern {

std::string tabTitle(const BrowserTab& tab, const BrowserHomeState& state) {
    return tab.title.empty() ? state.t("ui_new_tab_2") : tab.title;
}

const char* tabIcon(const BrowserTab& tab) {
    return tab.isPrivate ? "shield_outlined" : "language";
}

}  // namespace quillfern
