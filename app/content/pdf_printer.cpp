/*
 * Renders a web view to PDF bytes. It finds a printer that prints to a file and has an engine
 * print operation write the page to a uniquely named file in the temporary folder. It then waits
 * for the operation's failed or finished signal, reads the file back and deletes it. The result is
 * nullopt when no such printer exists, printing fails or the file cannot be read.
 */
#include "content/pdf_printer.h"

#include <gtk/gtk.h>

#include <string>

#include "async/completion.h"
#include "async/g_char_ptr.h"
#include "async/g_error_ptr.h"
#include "async/g_object_ptr.h"
#include "async/gio_call.h"
#include "async/signal_connection.h"
#include "content/file_printer.h"

namespace quillfern {
namespace {

// A name of our own in the temporary folder; nothing is created on disk before printing.
GObjectPtr<GFile> temporaryPdfFile() {
    // The random id keeps two prints running at once from writing to the same file.
    GCharPtr id(g_uuid_string_random());
    std::string name = std::string("quillfern-print-") + id.get() + ".pdf";
    return GObjectPtr<GFile>::adopt(
        g_file_new_build_filename(g_get_tmp_dir(), name.c_str(), nullptr));
}

// The engine looks the printer up by its name, so it gets the name the printer has here.
GObjectPtr<GtkPrintSettings> printSettingsFor(GtkPrinter* printer, GFile* file) {
    auto settings = GObjectPtr<GtkPrintSettings>::adopt(gtk_print_settings_new());
    GCharPtr uri(g_file_get_uri(file));
    gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
    return settings;
}

void onPrintFailed(WebKitPrintOperation*, GError*, gpointer done) {
    // When failed comes first its false is the answer, and the true from the finished that follows
    // is ignored.
    static_cast<Completion<bool>*>(done)->complete(false);
}

// Also emitted after a failure; the first answer counts.
void onPrintFinished(WebKitPrintOperation*, gpointer done) {
    static_cast<Completion<bool>*>(done)->complete(true);
}

Task<std::optional<std::vector<std::byte>>> readAndRemove(GObjectPtr<GFile> file) {
    // Capturing `file` by reference holds because it lives in the coroutine frame across the wait.
    auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        g_file_load_contents_async(file.get(), nullptr, done, data);
    });
    gchar* contents = nullptr;
    gsize length = 0;
    GErrorPtr error;
    bool loaded = g_file_load_contents_finish(file.get(), result.get(), &contents, &length, nullptr,
                                              error.out());
    // Owning the buffer here frees it on both the failing and the successful return.
    GCharPtr owned(contents);
    // The file is removed whether or not it could be read; the deletion is started and not waited
    // for.
    g_file_delete_async(file.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    if (!loaded) {
        co_return std::nullopt;
    }
    auto* bytes = reinterpret_cast<const std::byte*>(contents);
    co_return std::vector<std::byte>(bytes, bytes + length);
}

}  // namespace

Task<std::optional<std::vector<std::byte>>> printToPdf(WebKitWebView* view) {
    // Retained so the view stays alive across the waits below even if its tab lets go of it.
    auto held = GObjectPtr<WebKitWebView>::retain(view);
    // Without that printer the engine would wait for it for ever.
    GObjectPtr<GtkPrinter> printer = co_await findFilePrinter();
    if (!printer) {
        g_debug("Cannot save as PDF: no printer prints to a file");
        co_return std::nullopt;
    }
    auto file = temporaryPdfFile();
    auto operation =
        GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(held.get()));
    auto settings = printSettingsFor(printer.get(), file.get());
    webkit_print_operation_set_print_settings(operation.get(), settings.get());

    // The handlers get a pointer to `done`, which lives in this frame alongside both connections
    // until the answer is awaited.
    Completion<bool> done;
    SignalConnection failed(operation.get(), "failed", G_CALLBACK(onPrintFailed), &done);
    SignalConnection finished(operation.get(), "finished", G_CALLBACK(onPrintFinished), &done);
    webkit_print_operation_print(operation.get());
    if (!co_await done) {
        // A failed print may or may not have left a file; deletion is attempted either way,
        // without waiting.
        g_file_delete_async(file.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
        co_return std::nullopt;
    }
    co_return co_await readAndRemove(std::move(file));
}

}  // namespace quillfern
