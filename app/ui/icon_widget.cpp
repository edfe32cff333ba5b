/*
 * Returns an icon widget for a name: names in the drawn table become themed images from the
 * application's resources, every other name goes to makeIcon.
 */
#include "ui/icon_widget.h"

#include <gtkmm/icontheme.h>
#include <gtkmm/image.h>

#include <array>
#include <utility>

#include "ui/material_icon.h"

namespace quillfern {
namespace {

// Material names drawn from the resources, and their names in the icon theme.
constexpr auto kDrawnIcons = std::to_array<std::pair<std::string_view, const char*>>({
    {"shield_outlined", "quillfern-shield-outlined-symbolic"},
});

constexpr const char* kIconResources = "/net/quillfern/Browser/icons";

void addIconResources(const Glib::RefPtr<Gdk::Display>& display) {
    auto theme = Gtk::IconTheme::get_for_display(display);
    for (const auto& path : theme->get_resource_path()) {
        // The path is added once per display's theme; later calls find it and stop, so the search
        // path does not grow with each icon.
        if (path == kIconResources) {
            return;
        }
    }
    theme->add_resource_path(kIconResources);
}

}  // namespace

Gtk::Widget* makeIconWidget(std::string_view name, int size) {
    for (const auto& [material, themed] : kDrawnIcons) {
        if (material != name) {
            continue;
        }
        auto* image = Gtk::make_managed<Gtk::Image>();
        addIconResources(image->get_display());
        image->set_from_icon_name(themed);
        image->set_pixel_size(size);
        image->add_css_class("material-icon");
        // The icon is decoration and hidden from assistive technologies; -1 ends the property
        // list.
        gtk_accessible_update_state(GTK_ACCESSIBLE(image->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN,
                                    TRUE, -1);
        return image;
    }
    return makeIcon(name, size);
}

}  // namespace quillfern
