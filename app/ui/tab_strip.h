#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/scrolledwindow.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/browser_home_state.h"
#include "ui/tab_chip.h"

namespace quillfern {

// The wide layout's row of tab chips, in tab-list order, followed by the new-tab button;
// scrolls sideways when the tabs do not fit, with the mouse wheel too, and keeps the current
// tab's chip in view whenever another tab becomes current or the tabs change.
class TabStrip : public Gtk::ScrolledWindow {
  public:
    static constexpr int kHeight = 46;

    // `icons` gives the chips their sites' icons; may be null.
    TabStrip(BrowserHomeState& state, SiteIcons* icons);

    void update();

    const std::vector<std::unique_ptr<TabChip>>& chips() const { return _chips; }
    Gtk::Button& newTabButton() { return *_newTab; }

  protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    bool onWheel(double dx, double dy);
    bool revealCurrentChip();
    void matchChips(const std::vector<BrowserTab>& tabs);
    bool holdsFocus(Gtk::Widget& chip) const;
    void focusCurrentChip();
    void dropRetired();

    BrowserHomeState& _state;
    SiteIcons* _icons;
    Gtk::Box _row;
    Gtk::Button* _newTab;
    Glib::RefPtr<Gtk::EventControllerScroll> _wheel;
    std::vector<std::unique_ptr<TabChip>> _chips;
    std::vector<std::unique_ptr<TabChip>> _retired;
    // The current tab and the number of tabs the strip last scrolled for.
    std::int64_t _revealedTab = 0;
    std::size_t _revealedCount = 0;
    bool _revealPending = false;
};

}  // namespace quillfern
