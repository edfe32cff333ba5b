#pragma once

#include <gtk/gtk.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

#include <optional>
#include <string>

#include "async/g_object_ptr.h"
#include "ui/reader_panel.h"
#include "ui/start_page.h"

namespace quillfern {

// The space below (or above) the toolbar: the start page or the current tab's web view, and
// the reader panel over them while there is reader text.
class PageArea : public Gtk::Overlay {
  public:
    PageArea(StartPage& startPage, ReaderPanel& readerPanel);
    ~PageArea() override;

    // Shows `view`, a web view owned by the page host, or the start page when it is null. The
    // same view stays in place untouched; a different one replaces it.
    void showPage(GtkWidget* view);
    void showReader(bool shown);

    bool showsStartPage() const { return !_view; }

  private:
    void dropView();

    Gtk::Stack _stack;
    StartPage& _startPage;
    ReaderPanel& _readerPanel;
    // The view on screen, held while it is in the stack.
    GObjectPtr<GtkWidget> _view;
};

}  // namespace quillfern
