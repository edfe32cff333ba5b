#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "async/completion.h"
#include "async/task.h"
#include "tools/share_origin.h"

namespace quillfern {

// Where a share popover over `widget` points: the centre of the window that holds it (see
// shareOrigin), in `widget`'s own coordinates.
ShareRect shareAnchor(Gtk::Widget& widget);

// The desktop's stand-in for a share sheet: a popover pointing at `anchor` (in the parent's
// coordinates) that offers what the desktop can do with a web address (copy it, send it by
// e-mail, open it with an application) or with a file (open it, show it in its folder, copy
// it). It reports nothing back. The owner keeps it while it may be shown; it leaves its parent
// when destroyed.
class SharePopover : public Gtk::Popover {
  public:
    // The catalogue's text of a key.
    using Lookup = std::function<std::string(std::string_view key)>;

    SharePopover(Gtk::Widget& parent, ShareRect anchor, std::string address, const Lookup& t);
    SharePopover(Gtk::Widget& parent, ShareRect anchor, std::filesystem::path file,
                 const Lookup& t);
    ~SharePopover() override;

    // Shows the popover; completes once it has closed, however that happened.
    Task<void> run();

    const std::vector<Gtk::Button*>& choices() const { return _choices; }

  private:
    SharePopover(Gtk::Widget& parent, ShareRect anchor);
    void addChoice(const char* icon, const std::string& text, std::function<void()> action);
    void openWith(Glib::RefPtr<Gio::File> file, const std::string& contentType);

    Gtk::Box _column;
    std::vector<Gtk::Button*> _choices;
    Completion<bool> _closed;
};

}  // namespace quillfern
