#pragma once

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <sigc++/sigc++.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "async/g_object_ptr.h"
#include "async/signal_connection.h"
#include "content/page_host.h"

namespace quillfern {

// Prints the current page through the system print dialog, which starts from the choices of the
// last print (printer, copies, pages per sheet...) and offers a file name made of the page's
// title. The dialog runs beside the main loop, not in a loop of its own: the window and its
// other tabs go on while it is open.
class PagePrint : public sigc::trackable {
  public:
    explicit PagePrint(PageHost& pages);
    PagePrint(const PagePrint&) = delete;
    PagePrint& operator=(const PagePrint&) = delete;
    ~PagePrint();

    // Opens the dialog over `parent` for the page on screen, whose title is `title`. Does
    // nothing on the start page, or while the dialog is open already.
    void showDialog(GtkWindow* parent, const std::string& title);

    // The dialog while it is open, or null.
    GtkPrintUnixDialog* dialog() const { return _dialog; }
    // What the dialog opened with last.
    GtkPrintSettings* settings() const { return _settings.get(); }

    // The page the dialog's answer sent to the printer has been printed, or printing failed.
    sigc::signal<void(bool)> printed;

  private:
    static void onResponse(GtkDialog* dialog, int response, gpointer self);
    void print(GtkPrintSettings* settings, GtkPageSetup* pageSetup, bool printerChosen);
    void closeDialog();

    PageHost& _pages;
    GtkPrintUnixDialog* _dialog = nullptr;
    std::unique_ptr<SignalConnection> _response;
    // The view the dialog was opened for: printing goes to it even if the tab changes meanwhile.
    GObjectPtr<WebKitWebView> _view;
    GObjectPtr<GtkPrintSettings> _settings;
    // The last print sent, until the next; its signals go before it.
    GObjectPtr<WebKitPrintOperation> _operation;
    std::unique_ptr<SignalConnection> _failed;
    std::unique_ptr<SignalConnection> _finished;
    bool _printFailed = false;
};

}  // namespace quillfern
