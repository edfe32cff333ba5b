#pragma once

#include <adwaita.h>
#include <gtkmm/cssprovider.h>

#include <functional>

#include "async/signal_connection.h"
#include "model/theme_mode.h"

namespace quillfern {

// The application's light and dark Material themes on the default display. The desktop's
// appearance or the forced one picks which scheme is on screen, and a change of the desktop's
// appearance switches it while the application runs.
class Theme {
  public:
    // `beforeChange` runs right before the colours on screen change, while the old ones are
    // still drawn (to fade from them); may be empty.
    explicit Theme(std::function<void()> beforeChange = {});
    Theme(const Theme&) = delete;
    Theme& operator=(const Theme&) = delete;
    ~Theme();

    void apply(ThemeMode mode);

    // The seed colours of the two schemes.
    static constexpr std::uint32_t kLightSeed = 0xFF4B79AD;
    static constexpr std::uint32_t kDarkSeed = 0xFF92BCED;

  private:
    void showMatchingScheme();

    std::function<void()> _beforeChange;
    // Set while `apply` changes the scheme, which has announced the change already.
    bool _applying = false;

    AdwStyleManager* _styleManager;  // owned by libadwaita
    Glib::RefPtr<Gtk::CssProvider> _light;
    Glib::RefPtr<Gtk::CssProvider> _dark;
    Glib::RefPtr<Gtk::CssProvider> _shown;
    SignalConnection _darkChanged;
};

}  // namespace quillfern
