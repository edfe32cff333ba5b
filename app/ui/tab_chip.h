#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>
#include <string>

#include "content/site_icons.h"
#include "core/browser_tab.h"
#include "ui/fixed_width_label.h"
#include "ui/site_icon.h"

namespace quillfern {

// One tab in the tab strip: its icon (the site's, or the shield of a private tab) and title;
// pressing it selects the tab, its close mark closes it. A chip stands for one tab for its
// whole life.
class TabChip : public Gtk::Box {
  public:
    static constexpr int kLabelWidth = 130;

    // `icons` may be null.
    TabChip(const BrowserTab& tab, SiteIcons* icons, std::function<void()> select,
            std::function<void()> close);

    void update(const BrowserTab& tab, const std::string& title, bool selected,
                const std::string& closeText);

    std::int64_t tabId() const { return _tabId; }
    bool isPrivate() const { return _isPrivate; }
    const Gtk::Label& label() const { return _label; }
    Gtk::Button& selectButton() { return _select; }
    Gtk::Button& closeButton() { return _close; }
    // The site's icon; null for a private tab, which always shows the shield.
    const SiteIcon* siteIcon() const { return _siteIcon; }

  private:
    std::int64_t _tabId;
    bool _isPrivate;
    Gtk::Button _select;
    Gtk::Box _content;
    FixedWidthLabel _label;
    SiteIcon* _siteIcon = nullptr;
    Gtk::Button _close;
};

}  // namespace quillfern
