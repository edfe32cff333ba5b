#include "ui/tab_strip.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>

#include <algorithm>

#include "ui/tab_title.h"
#include "ui/tool_button.h"

namespace quillfern {

TabStrip::TabStrip(BrowserHomeState& state, SiteIcons* icons)
    : _state(state), _icons(icons), _row(Gtk::Orientation::HORIZONTAL, 6) {
    add_css_class("tab-strip");
    set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
    set_size_request(-1, kHeight);
    _row.add_css_class("tab-strip-row");
    _row.set_valign(Gtk::Align::CENTER);
    _newTab = tool("add", _state.t("ui_new_tab_2"), [this] { _state.newTab(); });
    _row.append(*_newTab);
    set_child(_row);
    // The strip only scrolls sideways; the wheel's up and down move it, as in other browsers.
    _wheel = Gtk::EventControllerScroll::create();
    _wheel->set_name("tab-strip-wheel");
    _wheel->set_flags(Gtk::EventControllerScroll::Flags::VERTICAL);
    // Ahead of the scrolled window's own handling, which has no use for up and down here.
    _wheel->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    _wheel->signal_scroll().connect(sigc::mem_fun(*this, &TabStrip::onWheel), false);
    add_controller(_wheel);
    update();
}

void TabStrip::update() {
    const auto& tabs = _state.tabList().tabs();
    matchChips(tabs);
    std::string closeText = _state.t("ui_close");
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        _chips[i]->update(tabs[i], tabTitle(tabs[i], _state),
                          tabs[i].id == _state.tabList().currentTabId(), closeText);
    }
    setToolText(*_newTab, _state.t("ui_new_tab_2"));
    if (_state.tabList().currentTabId() != _revealedTab || tabs.size() != _revealedCount) {
        _revealedTab = _state.tabList().currentTabId();
        _revealedCount = tabs.size();
        _revealPending = true;
        queue_allocate();
    }
}

// A chip added just now has its place only once the row has been allocated; the strip then
// scrolls to it and places the row again, within the same frame.
void TabStrip::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::ScrolledWindow::size_allocate_vfunc(width, height, baseline);
    if (_revealPending) {
        _revealPending = false;
        if (revealCurrentChip()) {
            Gtk::ScrolledWindow::size_allocate_vfunc(width, height, baseline);
        }
    }
}

// True when the strip scrolled.
bool TabStrip::revealCurrentChip() {
    auto found = std::find_if(_chips.begin(), _chips.end(), [&](const auto& chip) {
        return chip->tabId() == _state.tabList().currentTabId();
    });
    graphene_rect_t bounds;
    if (found == _chips.end() || !gtk_widget_compute_bounds(GTK_WIDGET((*found)->gobj()),
                                                            GTK_WIDGET(_row.gobj()), &bounds)) {
        return false;
    }
    const double x = bounds.origin.x;
    double width = bounds.size.width;
    // The last tab's chip brings the new-tab button after it into view too.
    graphene_rect_t button;
    if (found->get() == _chips.back().get() &&
        gtk_widget_compute_bounds(GTK_WIDGET(_newTab->gobj()), GTK_WIDGET(_row.gobj()), &button)) {
        width = button.origin.x + button.size.width - x;
    }
    auto adjustment = get_hadjustment();
    const double page = adjustment->get_page_size();
    const double value = adjustment->get_value();
    // The row's padding stays in view beside the chip at either end.
    constexpr double kMargin = 8;
    double wanted = value;
    if (x - kMargin < value) {
        wanted = x - kMargin;
    } else if (x + width + kMargin > value + page) {
        wanted = x + width + kMargin - page;
    }
    adjustment->set_value(wanted);
    return adjustment->get_value() != value;
}

bool TabStrip::onWheel(double, double dy) {
    if (dy == 0) {
        return false;
    }
    // A notch of the wheel moves by about two chips; a touchpad gives pixels.
    constexpr double kNotch = 120;
    auto adjustment = get_hadjustment();
    const double step = _wheel->get_unit() == Gdk::ScrollUnit::WHEEL ? kNotch : 1.0;
    adjustment->set_value(adjustment->get_value() + dy * step);
    return true;
}

// Each tab keeps its chip for as long as it lives: a chip that has the keyboard focus stays
// in the window when other tabs come and go, so the key that is down reaches the window when
// it is let go. Only the chips of closed tabs leave.
void TabStrip::matchChips(const std::vector<BrowserTab>& tabs) {
    std::vector<std::unique_ptr<TabChip>> kept;
    kept.reserve(tabs.size());
    for (const auto& tab : tabs) {
        auto found = std::find_if(_chips.begin(), _chips.end(), [&](const auto& chip) {
            // Restoring may give an id another tab had; the icon shows which kind it is.
            return chip && chip->tabId() == tab.id && chip->isPrivate() == tab.isPrivate;
        });
        if (found != _chips.end()) {
            kept.push_back(std::move(*found));
            continue;
        }
        std::int64_t id = tab.id;
        kept.push_back(std::make_unique<TabChip>(
            tab, _icons, [this, id] { _state.selectTab(id); },
            [this, id] { _state.closeTab(id); }));
    }
    // A chip may be the one whose close mark is being handled right now: it leaves the row at
    // once but is destroyed only when the main loop is idle again.
    bool focusLeaves = false;
    for (auto& chip : _chips) {
        if (chip) {
            focusLeaves = focusLeaves || holdsFocus(*chip);
            _row.remove(*chip);
            _retired.push_back(std::move(chip));
        }
    }
    if (!_retired.empty()) {
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &TabStrip::dropRetired));
    }
    _chips = std::move(kept);
    const Gtk::Widget* previous = nullptr;
    for (auto& chip : _chips) {
        bool placed = chip->get_parent() != nullptr;
        if (previous == nullptr && placed) {
            _row.reorder_child_at_start(*chip);
        } else if (previous == nullptr) {
            _row.insert_child_at_start(*chip);
        } else if (placed) {
            _row.reorder_child_after(*chip, *previous);
        } else {
            _row.insert_child_after(*chip, *previous);
        }
        previous = chip.get();
    }
    if (focusLeaves) {
        focusCurrentChip();
    }
}

bool TabStrip::holdsFocus(Gtk::Widget& chip) const {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(chip.gobj()));
    GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
    return focus != nullptr && (focus == GTK_WIDGET(chip.gobj()) ||
                                gtk_widget_is_ancestor(focus, GTK_WIDGET(chip.gobj())));
}

// The focus must not go with a chip that leaves the window: the toolkit would leave it on a
// widget that is no longer there, and keys would no longer reach the window at all. It moves
// to the chip of the tab now current, or to the window itself.
void TabStrip::focusCurrentChip() {
    for (auto& chip : _chips) {
        if (chip->tabId() == _state.tabList().currentTabId() && chip->selectButton().grab_focus()) {
            return;
        }
    }
    if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()))) {
        gtk_root_set_focus(root, nullptr);
    }
}

void TabStrip::dropRetired() {
    _retired.clear();
}

}  // namespace quillfern
