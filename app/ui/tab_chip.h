#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/browser_tab.h"
#include "ui/fixed_width_label.h"

namespace quillfern {

// One tab in the tab strip: its icon and title; pressing it selects the tab, its close mark
// closes it. A chip stands for one tab for its whole life.
class TabChip : public Gtk::Box {
  public:
    static constexpr int kLabelWidth = 130;

    TabChip(const BrowserTab& tab, std::function<void()> select, std::function<void()> close);

    void update(const std::string& title, bool selected, const std::string& closeText);

    std::int64_t tabId() const { return _tabId; }
    bool isPrivate() const { return _isPrivate; }
    const Gtk::Label& label() const { return _label; }
    Gtk::Button& selectButton() { return _select; }
    Gtk::Button& closeButton() { return _close; }

  private:
    std::int64_t _tabId;
    bool _isPrivate;
    Gtk::Button _select;
    Gtk::Box _content;
    FixedWidthLabel _label;
    Gtk::Button _close;
};

}  // namespace quillfern
