/*
 * Builds the browser window's content: a vertical box with the tab strip, the toolbar and the page
 * area, under the window layers, inside a libadwaita toast overlay that is this widget's one
 * child. Each change of the window state calls redraw, which refreshes the toolbar, the strip, the
 * start page and the reader panel, then puts the current tab's web view or the start page in the
 * page area. Measuring and allocation go straight to the child. The allocated width then picks the
 * wide or narrow arrangement in an idle callback. Shortcuts go on the window at realize once
 * registerKeyboardHandler has been called, and come off at unrealize.
 */
#include "ui/browser_home.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include "async/spawn.h"
#include "ui/adw_widget.h"
#include "ui/after_next_frame.h"
#include "ui/sheet.h"
#include "ui/shown_popover.h"
#include "ui/style_sheet.h"
#include "ui/tab_panel.h"

namespace quillfern {

namespace {
// Share of the layers' height the tab sheet takes, with fixedHeight so it keeps that height
// whatever its content.
constexpr double kTabPanelHeight = 0.65;
}

// The initialisers rely on declaration order: _commands comes before _startPage, whose open
// callback uses it. _base comes before _layers, which is built on it, and _layers before _dialogs
// and _pages.
BrowserHome::BrowserHome(BrowserHomeState& state, PageView pageView, SiteIcons* icons)
    : _state(state),
      _pageView(std::move(pageView)),
      _siteIcons(icons),
      _commands(state),
      _startPage([this](std::string text) { _commands.open(std::move(text)); },
                 [this] { return _state.account.origin(); }),
      _readerPanel([this] { _state.update([this] { _state.readerText.reset(); }); }),
      _pageArea(_startPage, _readerPanel),
      _toolbar(state, icons,
               Toolbar::Actions{
                   .menu = [this] { menuRequested.emit(); },
                   .tabs = [this] { spawn(tabPanel(), "showing the tab panel"); },
               }),
      _strip(state, icons),
      _base(Gtk::Orientation::VERTICAL),
      _layers(_base),
      _dialogs(_layers),
      _pages(_layers, [this](std::string_view key) { return _state.t(key); }),
      _shortcuts(state, ShortcutActions{
                            .ownPageOnTop = [this] { return ownPageOnTop(); },
                            .afterNextFrame =
                                [this](std::function<void()> then) {
                                    quillfern::afterNextFrame(*this, std::move(then));
                                },
                            .findInPage = [this] { findRequested.emit(); },
                            .bookmarkPage = [this] { bookmarkRequested.emit(); },
                            .pageHasFocus = [this] { return pageHasFocus(); },
                        }) {
    // With no other focus target, the layers fall back to the current tab's web view, or to
    // nothing while the start page shows.
    _layers.setFocusFallback([this] { return _pageView ? _pageView() : nullptr; });
    installStyleSheet("browser_home.css");
    add_css_class("browser-home");
    _base.append(_strip);
    _base.append(_toolbar);
    _base.append(_pageArea);

    // The toast overlay wraps the layers, so toasts float over sheets and dialogs as well. Being
    // added with set_parent, it must be unparented by hand in releaseContent.
    _content = manageAdwWidget(adw_toast_overlay_new());
    _toastOverlay = ADW_TOAST_OVERLAY(_content->gobj());
    adw_toast_overlay_set_child(_toastOverlay, GTK_WIDGET(_layers.gobj()));
    _content->set_parent(*this);
    // Both destroy and the destructor release the child; the null check in releaseContent makes
    // the second call do nothing.
    signal_destroy().connect(sigc::mem_fun(*this, &BrowserHome::releaseContent));
    set_hexpand(true);
    set_vexpand(true);
    // Created only now because ToastNotices is handed the overlay pointer set just above.
    _notices = std::make_unique<ToastNotices>(_toastOverlay);

    _state.changed.connect(sigc::mem_fun(*this, &BrowserHome::redraw));
    // The content may be built before it is put in a window, or moved to another one.
    signal_realize().connect(sigc::mem_fun(*this, &BrowserHome::attachShortcuts));
    signal_unrealize().connect([this] { _shortcuts.detach(); });
    // The first redraw shows the state as it already is, without waiting for a change.
    redraw();
}

BrowserHome::~BrowserHome() {
    releaseContent();
}

// A managed window destroys its content before the C++ object goes, and GTK insists that the
// child is gone by then; an unmanaged one deletes the object first.
void BrowserHome::releaseContent() {
    if (_content != nullptr) {
        _content->unparent();
        _content = nullptr;
    }
}

void BrowserHome::registerKeyboardHandler() {
    _shortcutsRegistered = true;
    attachShortcuts();
}

void BrowserHome::attachShortcuts() {
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    // Both are needed: registering does nothing until the widget's root is a Gtk::Window, and
    // realize does nothing until registerKeyboardHandler has run.
    if (_shortcutsRegistered && window != nullptr) {
        _shortcuts.attach(*window);
    }
}

bool BrowserHome::ownPageOnTop() {
    if (!_layers.baseOnTop()) {
        return false;
    }
    // The suggestions belong to the address field: typing there keeps the shortcuts.
    auto* root = dynamic_cast<Gtk::Widget*>(get_root());
    // Looks for any shown popover under the root, or under this widget when it has no root yet,
    // leaving out the toolbar's suggestions.
    return !hasShownPopover(root != nullptr ? *root : *this, &_toolbar.suggestions());
}

bool BrowserHome::pageHasFocus() {
    GtkWidget* view = _pageView ? _pageView() : nullptr;
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
    // Example: with the focus in the address entry, focus is neither null nor the view nor inside
    // it, so the result is false.
    GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
    // Opening an address takes the focus away from the field for the page: keys that nothing
    // has the focus for are the page's too.
    return view != nullptr &&
           (focus == nullptr || focus == view || gtk_widget_is_ancestor(focus, view));
}

void BrowserHome::redraw() {
    _toolbar.update();
    _strip.update();
    const BrowserTab& tab = _state.tab();
    _startPage.update({
        .appName = _state.t("app_name"),
        .kind = _state.t(tab.isPrivate ? "ui_private" : "ui_new_tab_2"),
        .searchHint = _state.t("ui_search_or_enter_url"),
    });
    // The start page is cleared when it was not on screen before this redraw, or was showing
    // another tab. Example: tab 3 shows it and tab 5 is selected: 5 differs from 3, so it is
    // cleared. A later redraw of tab 5 keeps what was typed.
    GtkWidget* view = _pageView ? _pageView() : nullptr;
    if (view == nullptr && (!_pageArea.showsStartPage() || tab.id != _startPageTab)) {
        _startPage.clear();
    }
    // Zero while a web view shows, so coming back to the start page always clears it.
    _startPageTab = view == nullptr ? tab.id : 0;
    _pageArea.showPage(view);
    // Empty text when there is no reader text; showReader hides the panel in that case.
    _readerPanel.update(_state.t("ui_reader_mode"), _state.t("ui_close"),
                        _state.readerText.value_or(""));
    _pageArea.showReader(_state.readerText.has_value());
}

// The actions hold `sheet` by reference, and it lives in this coroutine's frame until `run`
// completes.
Task<void> BrowserHome::tabPanel() {
    Sheet sheet(_layers, SheetGeometry{.heightFraction = kTabPanelHeight, .fixedHeight = true});
    // Every entry closes the sheet first, so what it opens appears over the window.
    TabPanel panel(_state, _siteIcons,
                   TabPanel::Actions{
                       .select =
                           [this, &sheet](std::int64_t id) {
                               sheet.close();
                               _state.selectTab(id);
                           },
                       .close =
                           [this, &sheet](std::int64_t id) {
                               sheet.close();
                               _state.closeTab(id);
                               // Closing a tab reopens a fresh panel whose list is built from the
                               // state after the close.
                               spawn(tabPanel(), "showing the tab panel");
                           },
                       .newTab =
                           [this, &sheet](bool isPrivate) {
                               sheet.close();
                               _state.newTab(isPrivate);
                           },
                   });
    sheet.setContent(panel);
    co_await sheet.run();
}

// The layout follows the allocated width. Changing widgets while they are being allocated is
// not allowed, so the switch happens right after, on the main loop.
Gtk::SizeRequestMode BrowserHome::get_request_mode_vfunc() const {
    // Follows the child, or reports a constant size once the child has been released.
    return _content != nullptr ? _content->get_request_mode() : Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void BrowserHome::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                int& natural, int& minimumBaseline, int& naturalBaseline) const {
    // Zero size and no baseline (-1) when there is no child.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (_content != nullptr) {
        _content->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    }
}

void BrowserHome::size_allocate_vfunc(int width, int height, int baseline) {
    if (_content != nullptr) {
        // The child takes the whole allocation, at the origin.
        _content->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }
    _width = width;
    bool wide = width >= kWideWidth;
    bool forward = width >= kForwardWidth;
    // _widthPending keeps to one idle source however many allocations come first, and applyWidth
    // reads the latest _width. Example: _wide is true and the width is 650, so wide is false and
    // differs, and one switch is scheduled. High idle priority runs before GTK's redraw.
    if ((wide != _wide || forward != _forwardShown) && !_widthPending) {
        _widthPending = true;
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &BrowserHome::applyWidth),
                                         Glib::PRIORITY_HIGH_IDLE);
    }
}

// Example: at 500 the strip is hidden and the toolbar moves after the page area, below it. At 800
// it goes right after the strip, above the page. Below 380 the forward button is hidden as well.
void BrowserHome::applyWidth() {
    _widthPending = false;
    _wide = _width >= kWideWidth;
    _forwardShown = _width >= kForwardWidth;
    _strip.set_visible(_wide);
    if (_wide) {
        _base.reorder_child_after(_toolbar, _strip);
    } else {
        _base.reorder_child_after(_toolbar, _pageArea);
    }
    _toolbar.setForwardShown(_forwardShown);
    _toolbar.setNarrow(!_wide);
}

}  // namespace quillfern
