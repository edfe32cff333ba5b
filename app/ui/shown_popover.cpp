/*
 * Searches every descendant of root depth first and skips the whole subtree of except; a popover
 * counts only while it is mapped, that is, shown.
 */
#include "ui/shown_popover.h"

namespace quillfern {

bool hasShownPopover(Gtk::Widget& root, const Gtk::Widget* except) {
    for (auto* child = root.get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
        if (child == except) {
            continue;
        }
        if ((GTK_IS_POPOVER(child->gobj()) && child->get_mapped()) ||
            hasShownPopover(*child, except)) {
            return true;
        }
    }
    return false;
}

}  // namespace quillfern
