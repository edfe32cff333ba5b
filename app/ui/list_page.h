#pragma once

#include <gtkmm/box.h>
#include <gtkmm/listview.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "async/lifetime.h"
#include "async/task.h"
#include "content/site_icons.h"
#include "model/entry.h"
#include "ui/share_popover.h"

namespace quillfern {

// The body of a bookmarks, history or downloads page: one row per entry as it was when the page
// was built, its title over its address (or file path). A web row opens its address; a file row
// offers the file to share while the page stays, or reports that it is gone. Only the rows on
// screen exist as widgets, so a list of a hundred thousand opens as fast as one of ten.
class ListPage : public Gtk::Box {
  public:
    struct Actions {
        // Closes the page, then opens `url` in the current tab.
        std::function<void(std::string url)> open;
        // Closes the page only (a row without an address).
        std::function<void()> close;
        // The file of a download row is no longer there.
        std::function<void()> fileMissing;
    };

    // `icons`, when given, leads each web row with its site's icon. `t` gives the texts of the
    // share popover.
    ListPage(EntryList entries, SiteIcons* icons, SharePopover::Lookup t, Actions actions);

    // For tests: the number of rows, and a row's activation as a click or Return on it gives.
    std::size_t rowCount();
    void activateRow(std::size_t position);
    // The share popover of the file row tapped last, while it exists.
    SharePopover* sharePopover() { return _share.get(); }

  private:
    void onRowActivated(const Entry& entry);
    Task<void> offerFile(std::filesystem::path file);

    SharePopover::Lookup _t;
    Actions _actions;
    EntryList _entries;
    Gtk::ListView _list;
    sigc::connection _laidOut;
    Lifetime _lifetime;
    // Destroyed first, so that a popover still open ends its wait while the page exists.
    std::unique_ptr<SharePopover> _share;
};

}  // namespace quillfern
