#include "ui/list_page.h"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "async/spawn.h"
#include "platform/background_call.h"
#include "tools/list_row_text.h"
#include "ui/adw_widget.h"
#include "ui/site_icon.h"
#include "ui/style_sheet.h"

namespace quillfern {

namespace {

constexpr int kMaximumWidth = 760;

Gtk::ListBoxRow* makeRow(const Entry& entry, SiteIcons* icons) {
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->set_hexpand(true);
    texts->add_css_class("entry-row");
    auto* title = Gtk::make_managed<Gtk::Label>(listRowTitle(entry));
    title->add_css_class("entry-row-title");
    title->set_xalign(0.0F);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    title->set_width_chars(1);
    texts->append(*title);
    auto* subtitle = Gtk::make_managed<Gtk::Label>(listRowSubtitle(entry));
    subtitle->add_css_class("row-subtitle");
    subtitle->set_xalign(0.0F);
    subtitle->set_single_line_mode(true);
    subtitle->set_ellipsize(Pango::EllipsizeMode::END);
    subtitle->set_width_chars(1);
    texts->append(*subtitle);
    const std::string* url = entry.find("url");
    if (icons == nullptr || url == nullptr) {
        row->set_child(*texts);
        return row;
    }
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    auto* icon = Gtk::make_managed<SiteIcon>(icons, "language", 20);
    icon->set_margin_start(14);
    icon->setUrl(*url);
    line->append(*icon);
    line->append(*texts);
    row->set_child(*line);
    return row;
}

}  // namespace

ListPage::ListPage(const EntryList& entries, SiteIcons* icons, SharePopover::Lookup t,
                   Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      _t(std::move(t)),
      _actions(std::move(actions)),
      _entries(entries) {
    installStyleSheet("list_page.css");
    _list.add_css_class("entry-list");
    _list.set_selection_mode(Gtk::SelectionMode::NONE);
    for (const Entry& entry : _entries) {
        _list.append(*makeRow(entry, icons));
    }
    _list.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        onRowActivated(_entries.at(static_cast<std::size_t>(row->get_index())));
    });
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    scroller->set_child(*makeClamp(_list, kMaximumWidth));
    append(*scroller);
}

void ListPage::onRowActivated(const Entry& entry) {
    if (const std::string* path = entry.find("path")) {
        spawn(offerFile(*path), "offer a downloaded file");
        return;
    }
    if (const std::string* url = entry.find("url")) {
        _actions.open(*url);
    } else {
        _actions.close();
    }
}

Task<void> ListPage::offerFile(std::filesystem::path file) {
    auto watch = _lifetime.watch();
    std::function<bool()> test = [file] {
        std::error_code error;
        return std::filesystem::exists(file, error);
    };
    bool exists = co_await backgroundCall(std::move(test));
    if (!watch.alive()) {
        co_return;
    }
    if (!exists) {
        _actions.fileMissing();
        co_return;
    }
    _share = std::make_unique<SharePopover>(*this, shareAnchor(*this), std::move(file), _t);
    co_await _share->run();
}

}  // namespace quillfern
