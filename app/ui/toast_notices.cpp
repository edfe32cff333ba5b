#include "ui/toast_notices.h"

#include <glib.h>

namespace quillfern {

void ToastNotices::notice(std::string text) {
    if (!gtk_widget_get_mapped(GTK_WIDGET(_overlay))) {
        return;
    }
    // The text is plain, never markup: it may carry file names and page titles.
    g_autofree char* escaped = g_markup_escape_text(text.c_str(), -1);
    AdwToast* toast = adw_toast_new(escaped);
    adw_toast_set_priority(toast, ADW_TOAST_PRIORITY_NORMAL);
    adw_toast_overlay_add_toast(_overlay, toast);
}

}  // namespace quillfern
