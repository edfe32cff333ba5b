#pragma once

#include <adwaita.h>
#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include <functional>

#include "async/completion.h"
#include "async/g_object_ptr.h"
#include "async/task.h"
#include "ui/window_layers.h"

namespace quillfern {

// How big a sheet is, from the window's size.
struct SheetGeometry {
    // The share of the window's height the sheet takes, or at most takes.
    double heightFraction = 0.5;
    // True: exactly that share. False: as tall as its content needs, up to that share.
    bool fixedHeight = true;
    // The sheet's width for a window width; empty for the full width.
    std::function<int(int windowWidth)> width;
};

// A modal panel that rises from the bottom of the window. It is dismissed by a click outside
// it, by Escape or by dragging it down; entries inside it call `close` before they act.
class Sheet : public Gtk::Overlay {
  public:
    Sheet(WindowLayers& layers, SheetGeometry geometry);
    ~Sheet() override;

    // The panel's content; set before `run`.
    void setContent(Gtk::Widget& content);

    // Shows the sheet and completes once it is closed or dismissed. The sheet is destroyed only
    // after the main loop has turned, so the handler that closed it may still run to its end.
    Task<void> run();
    void close();

  private:
    bool placePanel(Gtk::Widget* widget, Gdk::Rectangle& area);
    void setRaise(double hiddenShare);
    void onDragUpdate(double dy);
    void onDragEnd(double dy);

    WindowLayers& _layers;
    SheetGeometry _geometry;
    Gtk::Box _scrim;
    Gtk::Box _panel;
    Completion<bool> _closed;
    GObjectPtr<AdwAnimation> _rise;
    bool _open = false;
    // How far the panel sits below its place, in pixels: while it rises and while dragged.
    double _dragOffset = 0;
    double _hiddenShare = 0;
    int _panelHeight = 0;
};

}  // namespace quillfern
