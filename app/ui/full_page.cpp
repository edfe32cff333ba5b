/*
 * Builds a vertical page: a header with a back button at its start and the ellipsized title in its
 * centre, then the content below it.
 */
#include "ui/full_page.h"

#include <gtkmm/centerbox.h>

#include "ui/tool_button.h"

namespace quillfern {

FullPage::FullPage(const std::string& title, const std::string& backText, Gtk::Widget& content,
                   std::function<void()> back)
    : Gtk::Box(Gtk::Orientation::VERTICAL), _title(title) {
    add_css_class("full-page");
    auto* header = Gtk::make_managed<Gtk::CenterBox>();
    header->add_css_class("full-page-header");
    _back = tool("arrow_back", backText, std::move(back));
    header->set_start_widget(*_back);
    _title.add_css_class("full-page-title");
    _title.set_ellipsize(Pango::EllipsizeMode::END);
    header->set_center_widget(_title);
    append(*header);
    // Only the content expands, so the header keeps its natural height and the content takes the
    // rest.
    content.set_vexpand(true);
    append(content);
}

}  // namespace quillfern
