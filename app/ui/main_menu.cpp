/*
 * Builds the main menu as a scrolling column of flat button rows, each an icon and an ellipsized
 * title, with dividers between groups. A click on a row first calls the chosen callback, which
 * closes the sheet, then the row's action. geometry gives the sheet a share of the window's height
 * and, in a wide window, a width of its own.
 */
#include "ui/main_menu.h"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include "ui/browser_home.h"
#include "ui/icon_widget.h"
#include "ui/material_icon.h"
#include "ui/style_sheet.h"
#include "ui/tool_button.h"

namespace quillfern {

namespace {
constexpr int kIconSize = 21;
}  // namespace

SheetGeometry MainMenu::geometry() {
    return SheetGeometry{
        .heightFraction = kHeightShare, .fixedHeight = false, .width = [](int windowWidth) {
            // At or above the wide threshold the sheet has its own width; in a narrower window it
            // is as wide as the window.
            return windowWidth >= BrowserHome::kWideWidth ? kWidthInWideWindow : windowWidth;
        }};
}

MainMenu::MainMenu(const BrowserHomeState& state, Actions actions, std::function<void()> chosen)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      _chosen(std::move(chosen)),
      _column(Gtk::Orientation::VERTICAL) {
    installStyleSheet("main_menu.css");
    add_css_class("main-menu");
    _column.add_css_class("main-menu-rows");

    addRow("person_outline", state.t("ui_personal_center"), actions.profile);
    addDivider();
    addRow("shield_outlined", state.t("ui_new_private_tab"), actions.newPrivateTab);
    addRow("bookmark_add_outlined", state.t("ui_add_bookmark"), actions.bookmark);
    addRow("bookmark_border", state.t("ui_bookmarks"), actions.bookmarks);
    addRow("history", state.t("ui_history"), actions.history);
    addRow("download_outlined", state.t("ui_downloads"), actions.downloads);
    addDivider();
    addRow("menu_book_outlined", state.t("ui_reader_mode"), actions.reader);
    addRow("translate", state.t("ui_translate_page"), actions.translate);
    addRow("find_in_page_outlined", state.t("ui_find_in_page"), actions.findInPage);
    addRow("picture_as_pdf_outlined", state.t("ui_save_pdf"), actions.savePdf);
    // The row names the mode it switches to: the mobile text while the desktop site is on.
    addRow("desktop_windows_outlined",
           state.t(state.desktopSite ? "ui_mobile_site" : "ui_desktop_site"),
           actions.toggleDesktopSite);
    addRow("share_outlined", state.t("ui_share"), actions.share);
    addRow("settings_outlined", state.t("ui_settings"), actions.settings);

    // Natural height up to what the sheet allows; the rows scroll beyond it.
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_propagate_natural_height(true);
    scroller->set_vexpand(true);
    scroller->set_child(_column);
    append(*scroller);
}

void MainMenu::addRow(const char* icon, const std::string& title,
                      const std::function<void()>& action) {
    // Managed widgets belong to their parent container, so the rows go when the menu does.
    auto* row = Gtk::make_managed<Gtk::Button>();
    row->add_css_class("flat");
    row->add_css_class("main-menu-row");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    content->append(*makeIconWidget(icon, kIconSize));
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->set_xalign(0.0F);
    label->set_hexpand(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    content->append(*label);
    row->set_child(*content);
    // The button takes the title as its accessible name, since the icon is hidden from assistive
    // technologies.
    setAccessibleLabel(*row, title);
    // The action is captured by value, because the actions passed to the constructor are gone once
    // it returns.
    row->signal_clicked().connect([this, action] {
        // Copies: closing the sheet may destroy this menu before the action starts.
        auto chosen = _chosen;
        chosen();
        // A row whose action is empty only closes the menu.
        if (action) {
            action();
        }
    });
    _rows.push_back(row);
    _column.append(*row);
}

void MainMenu::addDivider() {
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->add_css_class("main-menu-divider");
    _column.append(*divider);
}

}  // namespace quillfern
