#include "ui/list_page.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/noselection.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/signallistitemfactory.h>

#include "async/spawn.h"
#include "platform/background_call.h"
#include "ui/adw_widget.h"
#include "ui/list_entry_row.h"
#include "ui/position_list_model.h"
#include "ui/style_sheet.h"

namespace quillfern {

namespace {

constexpr int kMaximumWidth = 760;

void nudge(Gtk::Adjustment& scroll) {
    double value = scroll.get_value();
    scroll.set_value(value + 1);
    scroll.set_value(value);
}

}  // namespace

ListPage::ListPage(EntryList entries, SiteIcons* icons, SharePopover::Lookup t, Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      _t(std::move(t)),
      _actions(std::move(actions)),
      _entries(std::move(entries)) {
    installStyleSheet("list_page.css");
    auto rows = Gtk::SignalListItemFactory::create();
    rows->signal_setup().connect([icons](const Glib::RefPtr<Gtk::ListItem>& row) {
        row->set_child(*Gtk::make_managed<ListEntryRow>(icons));
    });
    rows->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& row) {
        auto item = std::dynamic_pointer_cast<PositionListModel::Item>(row->get_item());
        static_cast<ListEntryRow*>(row->get_child())->show(_entries.at(item->position()));
    });
    _list.set_factory(rows);
    _list.set_model(Gtk::NoSelection::create(PositionListModel::create(_entries.size())));
    _list.add_css_class("entry-list");
    _list.set_single_click_activate(true);
    _list.signal_activate().connect(
        [this](guint position) { onRowActivated(_entries.at(position)); });
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    // The list must be the scroller's scrollable child to make only the rows in view.
    scroller->set_child(*makeScrollableClamp(_list, kMaximumWidth));
    append(*scroller);
    // GTK 4.8's list view does not follow a first scroll that jumps past the rows it made at the
    // start (a click in the scrollbar's trough, a drag of its slider): it shows no rows until the
    // next scroll. Any scroll before makes later jumps work, so the page scrolls by a pixel and
    // back once it is laid out.
    Gtk::Adjustment* scroll = scroller->get_vadjustment().get();
    _laidOut = scroll->signal_changed().connect(sigc::track_obj(
        [this, scroll] {
            if (scroll->get_upper() > scroll->get_page_size()) {
                _laidOut.disconnect();
                Glib::signal_idle().connect_once(
                    sigc::track_obj([scroll] { nudge(*scroll); }, *this));
            }
        },
        *this));
}

std::size_t ListPage::rowCount() {
    return g_list_model_get_n_items(G_LIST_MODEL(_list.get_model()->gobj()));
}

void ListPage::activateRow(std::size_t position) {
    _list.activate_action("list.activate-item",
                          Glib::Variant<guint32>::create(static_cast<guint32>(position)));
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
