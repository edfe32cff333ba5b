#pragma once

#include <adwaita.h>
#include <gtkmm/widget.h>

namespace quillfern {

// Wraps a new libadwaita widget (a floating reference) as a gtkmm widget owned by its parent.
inline Gtk::Widget* manageAdwWidget(GtkWidget* widget) {
    return Gtk::manage(Glib::wrap(widget));
}

// An AdwClamp that keeps `child` at most `maximumWidth` wide, centred.
inline Gtk::Widget* makeClamp(Gtk::Widget& child, int maximumWidth) {
    GtkWidget* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), maximumWidth);
    adw_clamp_set_tightening_threshold(ADW_CLAMP(clamp), maximumWidth);
    adw_clamp_set_child(ADW_CLAMP(clamp), child.gobj());
    return manageAdwWidget(clamp);
}

// An AdwClampScrollable that keeps the scrollable `child` (a list view) at most `maximumWidth`
// wide, centred, and passes the scrolled window's adjustments on to it.
inline Gtk::Widget* makeScrollableClamp(Gtk::Widget& child, int maximumWidth) {
    GtkWidget* clamp = adw_clamp_scrollable_new();
    adw_clamp_scrollable_set_maximum_size(ADW_CLAMP_SCROLLABLE(clamp), maximumWidth);
    adw_clamp_scrollable_set_tightening_threshold(ADW_CLAMP_SCROLLABLE(clamp), maximumWidth);
    adw_clamp_scrollable_set_child(ADW_CLAMP_SCROLLABLE(clamp), child.gobj());
    return manageAdwWidget(clamp);
}

}  // namespace quillfern
