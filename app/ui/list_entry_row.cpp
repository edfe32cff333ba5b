#include "ui/list_entry_row.h"

#include "tools/list_row_text.h"

namespace quillfern {

ListEntryRow::ListEntryRow(SiteIcons* icons) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0) {
    if (icons != nullptr) {
        _icon = Gtk::make_managed<SiteIcon>(icons, "language", 20);
        _icon->set_margin_start(14);
        append(*_icon);
    }
    _texts.set_hexpand(true);
    _texts.add_css_class("entry-row");
    _title.add_css_class("entry-row-title");
    _title.set_xalign(0.0F);
    _title.set_ellipsize(Pango::EllipsizeMode::END);
    _title.set_width_chars(1);
    _texts.append(_title);
    _subtitle.add_css_class("row-subtitle");
    _subtitle.set_xalign(0.0F);
    _subtitle.set_single_line_mode(true);
    _subtitle.set_ellipsize(Pango::EllipsizeMode::END);
    _subtitle.set_width_chars(1);
    _texts.append(_subtitle);
    append(_texts);
}

void ListEntryRow::show(const Entry& entry) {
    std::string title = listRowTitle(entry);
    std::string subtitle = listRowSubtitle(entry);
    _title.set_text(title);
    _subtitle.set_text(subtitle);
    if (_icon != nullptr) {
        const std::string* url = entry.find("url");
        _icon->setUrl(url != nullptr ? *url : "");
        _icon->set_visible(url != nullptr);
    }
    // The row around this widget is what takes the focus and what a screen reader announces;
    // it has no name of its own, so it gets the texts it shows.
    std::string name =
        title.empty() || subtitle.empty() ? title + subtitle : title + ", " + subtitle;
    gtk_accessible_update_property(GTK_ACCESSIBLE(get_parent()->gobj()),
                                   GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
}

}  // namespace quillfern
