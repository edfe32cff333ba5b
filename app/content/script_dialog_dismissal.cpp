#include "content/script_dialog_dismissal.h"

#include <gtk/gtk.h>

namespace quillfern {
namespace {

// The engine draws its dialog as a child of the view, of a type of its own; the dialog's
// first button dismisses it (Close for an alert, Cancel for a confirm or a prompt).
GtkWidget* firstButtonOf(GtkWidget* widget) {
    if (GTK_IS_BUTTON(widget)) {
        return widget;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* button = firstButtonOf(child)) {
            return button;
        }
    }
    return nullptr;
}

GtkWidget* shownDialogOf(WebKitWebView* view) {
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(view)); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (g_strcmp0(G_OBJECT_TYPE_NAME(child), "WebKitScriptDialogImpl") == 0) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace

void dismissScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog) {
    GtkWidget* shown = shownDialogOf(view);
    GtkWidget* dismiss = shown != nullptr ? firstButtonOf(shown) : nullptr;
    if (dismiss != nullptr) {
        g_signal_emit_by_name(dismiss, "clicked");
        return;
    }
    // Without the engine's dialog (another version draws it otherwise) the page still gets
    // its answer; closing a dialog answered already does nothing.
    webkit_script_dialog_close(dialog);
}

}  // namespace quillfern
