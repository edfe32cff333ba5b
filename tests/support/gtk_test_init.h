#pragma once

#include <adwaita.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

namespace quillfern::test {

// GTK, libadwaita and gtkmm's wrappers, set up once per test program however many suites ask.
inline void initGtkOnce() {
    static const bool initialised = [] {
        gtk_init();
        adw_init();
        Gtk::init_gtkmm_internals();
        return true;
    }();
    (void)initialised;
}

}  // namespace quillfern::test
