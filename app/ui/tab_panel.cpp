/*
 * Builds the tab sheet's content in one pass: a header with a title and an add button, a scrolling
 * list with a row for each tab, and a footer with buttons for a normal and a private tab. Every
 * button and row ends in one of the three Actions callbacks. makeRow appends to _rowIds and
 * _closeButtons as each row is built, so both hold one entry per row in list order. The
 * row-activated handler and closeButton look tabs up by that index.
 */
#include "ui/tab_panel.h"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "ui/icon_widget.h"
#include "ui/material_icon.h"
#include "ui/site_icon.h"
#include "ui/tab_title.h"
#include "ui/tool_button.h"

namespace quillfern {

namespace {

// A text button with an icon before its label.
void dressButton(Gtk::Button& button, const char* icon, const std::string& text) {
    // The icon and the label share one box set as the button's child, and the same text names the
    // button for screen readers.
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    content->append(*makeIconWidget(icon, 20));
    content->append(*Gtk::make_managed<Gtk::Label>(text));
    button.set_child(*content);
    button.add_css_class("flat");
    button.add_css_class("pill");
    setAccessibleLabel(button, text);
}

}  // namespace

TabPanel::TabPanel(const BrowserHomeState& state, SiteIcons* icons, Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4), _actions(std::move(actions)) {
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    header->set_margin_start(24);
    header->set_margin_end(12);
    auto* title = Gtk::make_managed<Gtk::Label>(state.t("ui_tabs"));
    title->add_css_class("sheet-title");
    title->set_hexpand(true);
    title->set_xalign(0.0F);
    header->append(*title);
    // The header's add button and the footer's new-tab button both open a normal tab.
    _headerAdd = tool("add", state.t("ui_new_tab_2"), [this] { _actions.newTab(false); });
    header->append(*_headerAdd);
    append(*header);

    _list.add_css_class("tab-panel-list");
    _list.set_selection_mode(Gtk::SelectionMode::SINGLE);
    for (const auto& tab : state.tabList().tabs()) {
        auto* row = makeRow(tab, state, icons);
        _list.append(*row);
        // The current tab's row starts selected; if no tab matches currentTabId, no row is
        // selected.
        if (tab.id == state.tabList().currentTabId()) {
            _list.select_row(*row);
        }
    }
    _list.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        // A row's index is its position in _rowIds, which makeRow filled in the same order the
        // rows were appended.
        _actions.select(_rowIds.at(static_cast<std::size_t>(row->get_index())));
    });
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Nothing scrolls sideways; long titles wrap or ellipsize instead.
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    scroller->set_child(_list);
    append(*scroller);

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    footer->set_halign(Gtk::Align::CENTER);
    footer->set_margin_top(4);
    footer->set_margin_bottom(16);
    dressButton(_newTab, "add", state.t("ui_new_tab_2"));
    dressButton(_privateTab, "shield_outlined", state.t("ui_private"));
    _newTab.signal_clicked().connect([this] { _actions.newTab(false); });
    _privateTab.signal_clicked().connect([this] { _actions.newTab(true); });
    footer->append(_newTab);
    footer->append(_privateTab);
    append(*footer);
}

Gtk::Button& TabPanel::closeButton(int index) {
    // at() throws std::out_of_range for an index outside the rows.
    return *_closeButtons.at(static_cast<std::size_t>(index));
}

Gtk::ListBoxRow* TabPanel::makeRow(const BrowserTab& tab, const BrowserHomeState& state,
                                   SiteIcons* icons) {
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    // The id is pushed as the row is made, so its position in _rowIds equals the row's index in
    // the list.
    _rowIds.push_back(tab.id);
    std::string title = tabTitle(tab, state);
    setAccessibleLabel(*row, title);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    // A private tab keeps nothing of its sites, their icons included: it shows its shield.
    if (tab.isPrivate) {
        auto* icon = makeIconWidget(tabIcon(tab), 22);
        icon->set_valign(Gtk::Align::CENTER);
        content->append(*icon);
    } else {
        auto* icon = Gtk::make_managed<SiteIcon>(icons, tabIcon(tab), 22);
        icon->setUrl(tab.url);
        content->append(*icon);
    }

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->set_hexpand(true);
    texts->set_valign(Gtk::Align::CENTER);
    auto* titleLabel = Gtk::make_managed<Gtk::Label>(title);
    titleLabel->add_css_class("tab-row-title");
    // Titles wrap at word or character boundaries onto at most two lines, then ellipsize. A width
    // of one character lets the label shrink below its text's natural width.
    titleLabel->set_wrap(true);
    titleLabel->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    titleLabel->set_lines(2);
    titleLabel->set_ellipsize(Pango::EllipsizeMode::END);
    titleLabel->set_xalign(0.0F);
    titleLabel->set_width_chars(1);
    texts->append(*titleLabel);
    auto* subtitle = Gtk::make_managed<Gtk::Label>(tab.url);
    subtitle->add_css_class("dim-label");
    subtitle->add_css_class("caption");
    subtitle->set_single_line_mode(true);
    subtitle->set_ellipsize(Pango::EllipsizeMode::END);
    subtitle->set_xalign(0.0F);
    subtitle->set_width_chars(1);
    // A tab with no URL shows no second line.
    subtitle->set_visible(!tab.url.empty());
    texts->append(*subtitle);
    content->append(*texts);

    auto* close = Gtk::make_managed<Gtk::Button>();
    close->set_child(*makeIcon("close", 20));
    close->add_css_class("flat");
    close->add_css_class("circular");
    close->set_valign(Gtk::Align::CENTER);
    setAccessibleLabel(*close, state.t("ui_close"));
    // The id is captured by value, so the button closes its own tab whatever position the row
    // holds.
    std::int64_t id = tab.id;
    close->signal_clicked().connect([this, id] { _actions.close(id); });
    _closeButtons.push_back(close);
    content->append(*close);

    row->set_child(*content);
    return row;
}

}  // namespace quillfern
