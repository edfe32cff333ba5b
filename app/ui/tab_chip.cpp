/*
 * Builds one tab-strip chip from two buttons: a select button holding the tab's icon and a
 * fixed-width title, and a circular close button. Each button is wired to the callback it was
 * given. The tab's privacy at construction decides, once, whether the chip gets a SiteIcon that
 * follows the URL or a fixed shield.
 */
#include "ui/tab_chip.h"

#include "ui/icon_widget.h"
#include "ui/material_icon.h"
#include "ui/tab_title.h"
#include "ui/tool_button.h"

namespace quillfern {

TabChip::TabChip(const BrowserTab& tab, SiteIcons* icons, std::function<void()> select,
                 std::function<void()> close)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0),
      _tabId(tab.id),
      _isPrivate(tab.isPrivate),
      _content(Gtk::Orientation::HORIZONTAL, 8),
      _label(kLabelWidth) {
    add_css_class("tab-chip");
    set_valign(Gtk::Align::CENTER);
    // A private tab keeps nothing of its sites, their icons included: it shows its shield.
    if (tab.isPrivate) {
        _content.append(*makeIconWidget(tabIcon(tab), 16));
    } else {
        _siteIcon = Gtk::make_managed<SiteIcon>(icons, tabIcon(tab), 16);
        _content.append(*_siteIcon);
    }
    _content.append(_label);
    _select.set_child(_content);
    _select.add_css_class("flat");
    _select.add_css_class("tab-chip-select");
    _select.signal_clicked().connect(std::move(select));
    _close.set_child(*makeIcon("close", 16));
    _close.add_css_class("flat");
    _close.add_css_class("circular");
    _close.add_css_class("tab-chip-close");
    _close.set_valign(Gtk::Align::CENTER);
    _close.signal_clicked().connect(std::move(close));
    append(_select);
    append(_close);
}

void TabChip::update(const BrowserTab& tab, const std::string& title, bool selected,
                     const std::string& closeText) {
    // This is null for a private chip, so its shield never changes.
    if (_siteIcon != nullptr) {
        _siteIcon->setUrl(tab.url);
    }
    // The title, tooltip and accessible label change together, and only when the title differs.
    if (_label.get_text().raw() != title) {
        _label.set_text(title);
        _select.set_tooltip_text(title);
        setAccessibleLabel(_select, title);
    }
    setAccessibleLabel(_close, closeText);
    if (selected) {
        add_css_class("selected");
    } else {
        remove_css_class("selected");
    }
    // Assistive technology is told the selected state as well, alongside the "selected" CSS class.
    gtk_accessible_update_state(GTK_ACCESSIBLE(_select.gobj()), GTK_ACCESSIBLE_STATE_SELECTED,
                                selected ? TRUE : FALSE, -1);
}

}  // namespace quillfern
