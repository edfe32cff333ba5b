#include "ui/tab_strip.h"

#include <glibmm/main.h>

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
