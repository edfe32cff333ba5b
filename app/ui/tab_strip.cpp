#include "ui/tab_strip.h"

#include <glibmm/main.h>

#include "ui/tab_title.h"
#include "ui/tool_button.h"

namespace quillfern {

TabStrip::TabStrip(BrowserHomeState& state) : _state(state), _row(Gtk::Orientation::HORIZONTAL, 6) {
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
    std::vector<std::int64_t> ids;
    ids.reserve(tabs.size());
    for (const auto& tab : tabs) {
        ids.push_back(tab.id);
    }
    if (ids != _chipIds) {
        _chipIds = std::move(ids);
        rebuildChips();
    }
    std::string closeText = _state.t("ui_close");
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        _chips[i]->update(tabTitle(tabs[i], _state), tabIcon(tabs[i]),
                          tabs[i].id == _state.tabList().currentTabId(), closeText);
    }
    setToolText(*_newTab, _state.t("ui_new_tab_2"));
}

void TabStrip::rebuildChips() {
    // A chip may be the one whose close mark is being handled right now: it leaves the row at
    // once but is destroyed only when the main loop is idle again.
    for (auto& chip : _chips) {
        _row.remove(*chip);
        _retired.push_back(std::move(chip));
    }
    _chips.clear();
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &TabStrip::dropRetired));
    for (std::int64_t id : _chipIds) {
        auto chip = std::make_unique<TabChip>([this, id] { _state.selectTab(id); },
                                              [this, id] { _state.closeTab(id); });
        if (_chips.empty()) {
            _row.prepend(*chip);
        } else {
            _row.insert_child_after(*chip, *_chips.back());
        }
        _chips.push_back(std::move(chip));
    }
}

void TabStrip::dropRetired() {
    _retired.clear();
}

}  // namespace quillfern
