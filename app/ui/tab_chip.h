#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>
#include <string>

#include "ui/fixed_width_label.h"

namespace quillfern {

// One tab in the tab strip: its icon and title; pressing it selects the tab, its close mark
// closes it.
class TabChip : public Gtk::Box {
  public:
    static constexpr int kLabelWidth = 130;

    TabChip(std::function<void()> select, std::function<void()> close);

    void update(const std::string& title, const char* icon, bool selected,
                const std::string& closeText);

    const Gtk::Label& label() const { return _label; }
    Gtk::Button& selectButton() { return _select; }
    Gtk::Button& closeButton() { return _close; }

  private:
    Gtk::Button _select;
    Gtk::Box _content;
    Gtk::Label* _icon;
    FixedWidthLabel _label;
    Gtk::Button _close;
};

}  // namespace quillfern
