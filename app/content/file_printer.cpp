#include "content/file_printer.h"

#include <memory>
#include <string_view>

#include "async/completion.h"

namespace quillfern {
namespace {

// The type of the file backend's objects; the backend has no other public mark.
constexpr std::string_view kFileBackendType = "GtkPrintBackendFile";

bool printsToFile(GtkPrinter* printer) {
    GtkPrintBackend* backend = gtk_printer_get_backend(printer);
    return gtk_printer_is_virtual(printer) && backend != nullptr &&
           G_OBJECT_TYPE_NAME(backend) == kFileBackendType;
}

// One listing of the printers, held by GTK until it ends the listing and by the search.
struct PrinterSearch {
    Completion<bool> ended;
    GObjectPtr<GtkPrinter> printer;
};
using SharedSearch = std::shared_ptr<PrinterSearch>;

gboolean onPrinter(GtkPrinter* printer, gpointer data) {
    if (!printsToFile(printer)) {
        return FALSE;
    }
    (*static_cast<SharedSearch*>(data))->printer = GObjectPtr<GtkPrinter>::retain(printer);
    return TRUE;  // stops the listing
}

// Called once the listing ends, whether a printer stopped it or all backends have listed theirs.
void onListingEnded(gpointer data) {
    std::unique_ptr<SharedSearch> search(static_cast<SharedSearch*>(data));
    (*search)->ended.complete(true);
}

}  // namespace

Task<GObjectPtr<GtkPrinter>> findFilePrinter() {
    auto search = std::make_shared<PrinterSearch>();
    // Not waiting: GTK would run a loop of its own until the listing ends.
    gtk_enumerate_printers(&onPrinter, new SharedSearch(search), &onListingEnded, FALSE);
    co_await search->ended;
    co_return std::move(search->printer);
}

}  // namespace quillfern
