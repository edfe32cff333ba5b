#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "content/site_icons.h"
#include "model/entry.h"
#include "ui/site_icon.h"

namespace quillfern {

// The content of one list page row: the entry's title over its address (or file path), led by
// the site's icon on a page with icons when the entry has an address. Made once per visible row
// and shown again with whichever entry scrolls into it.
class ListEntryRow : public Gtk::Box {
  public:
    // `icons` null: no row ever shows an icon.
    explicit ListEntryRow(SiteIcons* icons);

    // Shows `entry` and names the row around this widget after it. Call while in that row.
    void show(const Entry& entry);

  private:
    // Null on a page without icons.
    SiteIcon* _icon = nullptr;
    Gtk::Box _texts{Gtk::Orientation::VERTICAL, 2};
    Gtk::Label _title;
    Gtk::Label _subtitle;
};

}  // namespace quillfern
