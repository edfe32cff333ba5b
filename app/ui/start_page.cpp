/*
 * Builds the page shown in a tab with no address: a centred column holding a compass icon, the
 * title, the tab's kind, a search field and two quick links. Every way off the page goes through
 * the one navigate callback: Return in the field passes its text, the account link passes whatever
 * accountOrigin returns at click time, and the other link passes a fixed address. The constructor
 * fixes the layout once, and update only fills in the texts.
 */
#include "ui/start_page.h"

#include "ui/adw_widget.h"
#include "ui/material_icon.h"
#include "ui/tool_button.h"
#include "ui/wrap_row.h"

namespace quillfern {

namespace {
constexpr int kColumnWidth = 680;
constexpr int kLinkSpacing = 8;
}  // namespace

StartPage::StartPage(std::function<void(std::string)> navigate,
                     std::function<std::string()> accountOrigin)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      _navigate(std::move(navigate)),
      _accountOrigin(std::move(accountOrigin)),
      _column(Gtk::Orientation::VERTICAL),
      _searchBox(Gtk::Orientation::HORIZONTAL, 10),
      _accountLink("QUILLFERN"),
      _wikipediaLink("Wikipedia") {
    add_css_class("start-page");
    set_vexpand(true);

    auto* compass = makeIcon("explore_rounded", 64);
    compass->add_css_class("compass");
    _column.append(*compass);

    _title.add_css_class("start-title");
    _title.set_margin_top(16);
    _title.set_wrap(true);
    _title.set_justify(Gtk::Justification::CENTER);
    _column.append(_title);

    _kind.add_css_class("dim-label");
    _kind.set_margin_top(8);
    _column.append(_kind);

    _searchBox.add_css_class("search-field");
    _searchBox.set_margin_top(24);
    _searchBox.append(*makeIcon("search", 22));
    _search.add_css_class("flat");
    _search.set_hexpand(true);
    _search.set_input_purpose(Gtk::InputPurpose::FREE_FORM);
    _search.signal_activate().connect([this] { _navigate(_search.get_text()); });
    _searchBox.append(_search);
    _column.append(_searchBox);

    auto* links = Gtk::make_managed<WrapRow>(kLinkSpacing);
    links->set_margin_top(16);
    for (auto* link : {&_accountLink, &_wikipediaLink}) {
        link->add_css_class("quick-link");
        links->append(*link);
    }
    // accountOrigin is asked at each click rather than at construction, so the link follows
    // whatever origin the window gives at that moment.
    _accountLink.signal_clicked().connect([this] { _navigate(_accountOrigin()); });
    _wikipediaLink.signal_clicked().connect([this] { _navigate(QUILLFERN_WIKIPEDIA_URL); });
    _column.append(*links);

    _column.set_margin_start(24);
    _column.set_margin_end(24);
    auto* clamp = makeClamp(_column, kColumnWidth);
    clamp->set_valign(Gtk::Align::CENTER);
    clamp->set_vexpand(true);
    append(*clamp);
}

void StartPage::update(const Texts& texts) {
    // Each text is compared before it is set, so repeating an update with the same texts changes
    // nothing. The placeholder and the field's accessible label always change together.
    if (_title.get_text().raw() != texts.appName) {
        _title.set_text(texts.appName);
    }
    if (_kind.get_text().raw() != texts.kind) {
        _kind.set_text(texts.kind);
    }
    if (_search.get_placeholder_text().raw() != texts.searchHint) {
        _search.set_placeholder_text(texts.searchHint);
        setAccessibleLabel(_search, texts.searchHint);
    }
}

}  // namespace quillfern
