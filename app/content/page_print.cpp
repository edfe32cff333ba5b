/*
 * Shows the system print dialog for the current page and, on OK, prints that page through an
 * engine print operation. `showDialog` retains the current engine view and starts from a copy of
 * the last print's settings. The response handler stores the dialog's settings, calls `print`, and
 * then closes the dialog. `print` turns the operation's failed and finished signals into one
 * `printed` emission. The settings carry over from one dialog to the next, while the view is held
 * only until the dialog closes.
 */
#include "content/page_print.h"

#include <memory>
#include <string>
#include <utility>

#include "core/print_file_name.h"

namespace quillfern {
namespace {

// What the engine's own print dialog offers beside the printer's: it lays the pages out itself.
constexpr auto kPageCapabilities = static_cast<GtkPrintCapabilities>(
    GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT |
    GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_REVERSE | GTK_PRINT_CAPABILITY_COPIES |
    GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_SCALE);

}  // namespace

PagePrint::PagePrint(PageHost& pages) : _pages(pages) {}

PagePrint::~PagePrint() {
    closeDialog();
}

void PagePrint::showDialog(GtkWindow* parent, const std::string& title) {
    WebView* view = _pages.currentView();
    // A second call while the dialog is open returns here, so at most one dialog and one response
    // handler exist at a time.
    if (view == nullptr || _dialog != nullptr) {
        return;
    }
    _view = GObjectPtr<WebKitWebView>::retain(view->engine());
    // Copying keeps the edits below off the settings the last dialog returned; the first dialog
    // starts from empty settings.
    _settings = GObjectPtr<GtkPrintSettings>::adopt(
        _settings ? gtk_print_settings_copy(_settings.get()) : gtk_print_settings_new());
    // The file of the last print must not be offered for this page.
    gtk_print_settings_unset(_settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI);
    const std::string name = printFileName(title);
    // With no usable name from the title, the last print's base name is removed rather than
    // offered again.
    if (name.empty()) {
        gtk_print_settings_unset(_settings.get(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME);
    } else {
        gtk_print_settings_set(_settings.get(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME, name.c_str());
    }
    _dialog = GTK_PRINT_UNIX_DIALOG(gtk_print_unix_dialog_new(nullptr, parent));
    gtk_window_set_modal(GTK_WINDOW(_dialog), TRUE);
    gtk_print_unix_dialog_set_manual_capabilities(_dialog, kPageCapabilities);
    gtk_print_unix_dialog_set_embed_page_setup(_dialog, TRUE);
    gtk_print_unix_dialog_set_settings(_dialog, _settings.get());
    // `this` is the handler's user data; `closeDialog`, also run by the destructor, drops this
    // connection before the dialog goes.
    _response = std::make_unique<SignalConnection>(_dialog, "response",
                                                   G_CALLBACK(&PagePrint::onResponse), this);
    gtk_window_present(GTK_WINDOW(_dialog));
}

void PagePrint::onResponse(GtkDialog* dialog, int response, gpointer self) {
    auto* print = static_cast<PagePrint*>(self);
    GtkPrintUnixDialog* unixDialog = GTK_PRINT_UNIX_DIALOG(dialog);
    // Any other response, such as cancel, only closes the dialog.
    if (response == GTK_RESPONSE_OK) {
        // The settings name the printer chosen; the engine looks it up by that name.
        print->_settings =
            GObjectPtr<GtkPrintSettings>::adopt(gtk_print_unix_dialog_get_settings(unixDialog));
        print->print(print->_settings.get(), gtk_print_unix_dialog_get_page_setup(unixDialog),
                     gtk_print_unix_dialog_get_selected_printer(unixDialog) != nullptr);
    }
    // Runs after `print`, so the operation was made while `_view` was still retained.
    print->closeDialog();
}

void PagePrint::print(GtkPrintSettings* settings, GtkPageSetup* pageSetup, bool printerChosen) {
    if (!printerChosen) {
        printed.emit(false);
        return;
    }
    // The previous operation's handlers are cut before `_operation` is replaced, so its late
    // signals do not reach this print.
    _failed.reset();
    _finished.reset();
    _operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(_view.get()));
    webkit_print_operation_set_print_settings(_operation.get(), settings);
    if (pageSetup != nullptr) {
        webkit_print_operation_set_page_setup(_operation.get(), pageSetup);
    }
    // Cleared for each print, so an earlier failure cannot mark this one failed.
    _printFailed = false;
    _failed = std::make_unique<SignalConnection>(
        _operation.get(), "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer self) {
            static_cast<PagePrint*>(self)->_printFailed = true;
        }),
        this);
    // Also emitted after a failure.
    _finished = std::make_unique<SignalConnection>(
        _operation.get(), "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer self) {
            auto* print = static_cast<PagePrint*>(self);
            // Since finished follows a failure too, this is where the result is reported: false
            // after a failure, true otherwise.
            print->printed.emit(!print->_printFailed);
        }),
        this);
    webkit_print_operation_print(_operation.get());
}

void PagePrint::closeDialog() {
    if (_dialog == nullptr) {
        return;
    }
    _response.reset();
    // `_dialog` is cleared before the window is destroyed, so anything called during destruction
    // sees no dialog.
    gtk_window_destroy(GTK_WINDOW(std::exchange(_dialog, nullptr)));
    _view.reset();
}

}  // namespace quillfern
