#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>

#include <string>
#include <string_view>

#include "content/site_icons.h"

namespace quillfern {

// A web page's icon: the site's own once the icon database has given it, the Material icon
// `fallback` (a globe, mostly) until then and where there is none. It follows the icons as
// they arrive. Decorative: hidden from assistive technologies, whose name for it is the one of
// the row or chip around it.
class SiteIcon : public Gtk::Box {
  public:
    // `icons` may be null: then the fallback shows.
    SiteIcon(SiteIcons* icons, std::string_view fallback, int size);

    // Shows the icon of the page at `url`; "" for none.
    void setUrl(std::string url);
    // True while the site's own icon shows rather than the fallback.
    bool showsSiteIcon() const { return _image != nullptr && _image->get_visible(); }

  private:
    void refresh();

    SiteIcons* _icons;
    std::string _url;
    // Made once there is an icon to show: most rows of a long list never have one.
    Gtk::Image* _image = nullptr;
    int _size;
    Gtk::Widget* _fallback;
};

}  // namespace quillfern
