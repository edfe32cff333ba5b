/*
 * Drives the suggestion list attached to the address bar. Each text the bar reports through typed
 * goes to AddressSuggestions together with the window's tabs, bookmarks, history and search
 * engine. The rows that come back are rebuilt into a list box, which pops up below or above the
 * bar. A capture-phase key controller on the entry handles Up, Down, Escape and Return ahead of
 * the entry, while a focus controller preloads the lists on focus-in and closes the list on
 * focus-out. _rows and the list box's rows are kept in the same order, so one index serves both.
 */
#include "ui/suggestion_popover.h"

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/root.h>

#include <algorithm>

#include "ui/icon_widget.h"
#include "ui/material_icon.h"
#include "ui/site_icon.h"
#include "ui/tab_title.h"
#include "ui/tool_button.h"

namespace quillfern {

namespace {

using Kind = AddressSuggestion::Kind;

// Gives the icon name for each kind; the return after the switch is reached only by a value
// outside the enum.
const char* iconOf(Kind kind) {
    switch (kind) {
        case Kind::search:
            return "search";
        case Kind::address:
            return "language";
        case Kind::tab:
            return "tab";
        case Kind::bookmark:
            return "bookmark_border";
        case Kind::history:
            return "history";
    }
    return "language";
}

// Builds one left-aligned line of a row, ellipsized at the end and managed by whichever box it is
// appended to.
Gtk::Label* makeLine(const std::string& text, const char* cssClass) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0.0F);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    label->set_single_line_mode(true);
    label->add_css_class(cssClass);
    return label;
}

}  // namespace

SuggestionPopover::SuggestionPopover(BrowserHomeState& state, AddressBar& bar, SiteIcons* icons,
                                     Actions actions)
    : _state(state), _bar(bar), _icons(icons), _actions(std::move(actions)) {
    add_css_class("suggestions");
    set_has_arrow(false);
    // The field keeps the keyboard focus while the list is open.
    set_autohide(false);
    // Neither the popover nor its list takes focus, so showing or clicking the list does not pull
    // focus from the entry, whose focus-out would close it.
    set_can_focus(false);
    set_parent(bar);
    _list.set_selection_mode(Gtk::SelectionMode::SINGLE);
    _list.set_activate_on_single_click(true);
    _list.set_can_focus(false);
    _list.add_css_class("suggestion-list");
    _list.signal_row_activated().connect(
        [this](Gtk::ListBoxRow* row) { openRow(static_cast<std::size_t>(row->get_index())); });
    set_child(_list);

    // The connection is kept so the destructor can cut it.
    _typed = _bar.typed.connect(sigc::mem_fun(*this, &SuggestionPopover::onTyped));
    auto keys = Gtk::EventControllerKey::create();
    keys->set_name("suggestion-keys");
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The entry's controllers outlive this list by a little; their handlers go with it.
    keys->signal_key_pressed().connect(
        sigc::track_obj([this](guint keyval, guint,
                               Gdk::ModifierType modifiers) { return onKey(keyval, modifiers); },
                        *this),
        false);
    _bar.entry().add_controller(keys);
    auto focus = Gtk::EventControllerFocus::create();
    // Reading a long bookmark list takes a moment, better spent before the first key.
    focus->signal_enter().connect(sigc::track_obj(
        [this] { _suggestions.readLists(_state.bookmarks, _state.history); }, *this));
    focus->signal_leave().connect(sigc::mem_fun(*this, &SuggestionPopover::dismiss));
    _bar.entry().add_controller(focus);
    // Ctrl+L, Alt+D and F6 start over: the whole text selected, no list until the next key.
    _focusRequested = _state.address.focusRequested.connect([this] { dismiss(); });
    // Bookmarks and history may change with any change of the window state, sync included.
    _stateChanged = _state.changed.connect([this] {
        // The suggestion source is told its lists are stale. An open list whose text no longer
        // matches the address field closes rather than keep showing rows for old text.
        _suggestions.listsChanged();
        if (get_visible() && _state.address.text() != _text) {
            dismiss();
        }
    });
}

SuggestionPopover::~SuggestionPopover() {
    // All three connections are cut before unparent, so none of their handlers reaches a popover
    // being destroyed. unparent undoes the set_parent made in the constructor.
    _stateChanged.disconnect();
    _typed.disconnect();
    _focusRequested.disconnect();
    unparent();
}

int SuggestionPopover::selected() const {
    if (!get_visible()) {
        return -1;
    }
    const auto* row = _list.get_selected_row();
    return row != nullptr ? row->get_index() : -1;
}

void SuggestionPopover::onTyped(const std::string& text) {
    // _text is what openRow navigates to for search and address rows, so it must be the text these
    // rows were made for.
    _text = text;
    const BrowserTab& current = _state.tab();
    _rows = _suggestions.suggest(text, SuggestionSources{
                                           .searchEngine = _state.searchEngine,
                                           .tabs = _state.tabList().tabs(),
                                           .currentTabId = current.id,
                                           .bookmarks = _state.bookmarks,
                                           .history = _state.history,
                                       });
    // Every old row goes before any new one is added, so list indices keep matching _rows.
    while (auto* child = _list.get_row_at_index(0)) {
        _list.remove(*child);
    }
    if (_rows.empty()) {
        dismiss();
        return;
    }
    for (const auto& row : _rows) {
        _list.append(*makeRow(row));
    }
    // _rows is not empty here, so row 0 exists.
    _list.select_row(*_list.get_row_at_index(0));
    setAccessibleLabel(_list, _state.t("ui_suggestions"));

    // The toolbar sits at the bottom of a narrow window: the list opens upwards there.
    double x = 0;
    double y = 0;
    bool lowerHalf = false;
    // The bar's top-left corner is mapped into the window. When it lies below half the window's
    // height, the list opens above the bar. For example, with the bar at y 700 in a 900-high
    // window, 700 > 450, so the list opens at TOP.
    if (auto* root = _bar.get_root(); root != nullptr) {
        auto& rootWidget = dynamic_cast<Gtk::Widget&>(*root);
        if (_bar.translate_coordinates(rootWidget, 0, 0, x, y)) {
            lowerHalf = y > rootWidget.get_height() / 2.0;
        }
    }
    set_position(lowerHalf ? Gtk::PositionType::TOP : Gtk::PositionType::BOTTOM);
    // The list is at least as wide as the bar and never narrower than 240 pixels; -1 leaves the
    // height to the content.
    set_size_request(std::max(_bar.get_width(), 240), -1);
    popup();
}

Gtk::ListBoxRow* SuggestionPopover::makeRow(const AddressSuggestion& row) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    const bool typed = row.kind == Kind::search || row.kind == Kind::address;
    const auto& tabs = _state.tabList().tabs();
    // For a tab row this finds the tab; for any other kind the predicate is always false and the
    // result is tabs.end().
    const auto tab = std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& each) {
        return row.kind == Kind::tab && each.id == row.tabId;
    });
    // A page's row leads with its site's icon and ends with the mark of its kind; a private
    // tab keeps no icons and shows its shield.
    if (typed) {
        box->append(*makeIcon(iconOf(row.kind), 18));
    } else if (tab != tabs.end() && tab->isPrivate) {
        box->append(*makeIconWidget(tabIcon(*tab), 18));
    } else {
        auto* icon = Gtk::make_managed<SiteIcon>(_icons, "language", 18);
        icon->setUrl(row.url);
        box->append(*icon);
    }
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    lines->set_hexpand(true);
    const std::string title = row.title.empty() ? row.url : row.title;
    const std::string action = actionText(row);
    lines->append(*makeLine(title, "suggestion-title"));
    std::string detail;
    // The detail line is the action alone for typed rows, the action and the URL for tab rows, and
    // the URL alone for bookmark and history rows.
    if (typed) {
        detail = action;
    } else if (row.kind == Kind::tab) {
        detail = action + " · " + row.url;
    } else {
        detail = row.url;
    }
    lines->append(*makeLine(detail, "suggestion-detail"));
    box->append(*lines);
    if (!typed) {
        auto* kind = makeIcon(iconOf(row.kind), 16);
        box->append(*kind);
    }
    auto* item = Gtk::make_managed<Gtk::ListBoxRow>();
    item->set_child(*box);
    item->set_can_focus(false);
    // Screen readers hear the action and the title, and for page rows the URL after a comma.
    setAccessibleLabel(*item,
                       typed ? action + ": " + title : action + ": " + title + ", " + row.url);
    return item;
}

std::string SuggestionPopover::actionText(const AddressSuggestion& row) const {
    switch (row.kind) {
        case Kind::search:
            // Only an engine named exactly "Bing" gets its own text; any other engine gets the
            // Google one.
            return _state.t(_state.searchEngine == "Bing" ? "ui_search_with_bing"
                                                          : "ui_search_with_google");
        case Kind::address:
            return _state.t("ui_open_address");
        case Kind::tab:
            return _state.t("ui_switch_to_tab");
        case Kind::bookmark:
            return _state.t("ui_bookmark");
        case Kind::history:
            return _state.t("ui_history");
    }
    return {};
}

bool SuggestionPopover::onKey(guint keyval, Gdk::ModifierType modifiers) {
    if (!get_visible()) {
        return false;
    }
    // Any held Ctrl, Alt or Shift passes the key on to the entry untouched.
    const auto held = modifiers & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                                   Gdk::ModifierType::SHIFT_MASK);
    if (held != Gdk::ModifierType{}) {
        return false;
    }
    switch (keyval) {
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            moveSelection(1);
            return true;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            moveSelection(-1);
            return true;
        case GDK_KEY_Escape:
            dismiss();
            return true;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            // Return with no row selected returns false, leaving the key to the entry.
            if (int index = selected(); index >= 0) {
                openRow(static_cast<std::size_t>(index));
                return true;
            }
            return false;
        default:
            return false;
    }
}

void SuggestionPopover::moveSelection(int step) {
    int count = static_cast<int>(_rows.size());
    // Wraps at both ends, counting from row 0 when nothing is selected. With 3 rows and row 0
    // selected, Up gives (0 - 1 + 3) % 3 = 2, the last row; Down from row 2 gives (2 + 1 + 3) % 3
    // = 0.
    int index = (std::max(selected(), 0) + step + count) % count;
    _list.select_row(*_list.get_row_at_index(index));
}

void SuggestionPopover::dismiss() {
    if (get_visible()) {
        popdown();
    }
}

// The first row is exactly what Return in the field opens: the typed text, resolved there.
void SuggestionPopover::openRow(std::size_t index) {
    if (index >= _rows.size()) {
        return;
    }
    // The row and the text are copied out before the list closes, and the action works from the
    // copies.
    AddressSuggestion row = _rows[index];
    std::string text = _text;
    dismiss();
    switch (row.kind) {
        case Kind::search:
        case Kind::address:
            // Search and address rows open the typed text, not row.url.
            _actions.navigate(std::move(text));
            break;
        case Kind::tab:
            _actions.selectTab(row.tabId);
            break;
        case Kind::bookmark:
        case Kind::history:
            _actions.navigate(row.url);
            break;
    }
}

}  // namespace quillfern
