/*
 * Swaps between a site's texture and a fallback icon inside one box, refreshing whenever the icon
 * set changes and whenever the address changes.
 */
#include "ui/site_icon.h"

#include "ui/icon_widget.h"

namespace quillfern {

SiteIcon::SiteIcon(SiteIcons* icons, std::string_view fallback, int size)
    : _icons(icons), _size(size), _fallback(makeIconWidget(fallback, size)) {
    add_css_class("site-icon");
    set_valign(Gtk::Align::CENTER);
    append(*_fallback);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    // Without an icon set nothing triggers a refresh, so the fallback keeps showing.
    if (_icons != nullptr) {
        // Ends with this widget, which is trackable.
        _icons->changed.connect(sigc::mem_fun(*this, &SiteIcon::refresh));
    }
}

void SiteIcon::setUrl(std::string url) {
    if (url != _url) {
        _url = std::move(url);
        refresh();
    }
}

void SiteIcon::refresh() {
    Glib::RefPtr<Gdk::Texture> icon =
        _icons != nullptr && !_url.empty() ? _icons->icon(_url) : nullptr;
    // The image is created with the first icon and placed before the fallback; after that the two
    // only swap visibility.
    if (icon && _image == nullptr) {
        _image = Gtk::make_managed<Gtk::Image>();
        _image->set_pixel_size(_size);
        gtk_accessible_update_state(GTK_ACCESSIBLE(_image->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN,
                                    TRUE, -1);
        prepend(*_image);
    }
    if (icon) {
        _image->set(icon);
    }
    if (_image != nullptr) {
        _image->set_visible(static_cast<bool>(icon));
    }
    _fallback->set_visible(!icon);
}

}  // namespace quillfern
