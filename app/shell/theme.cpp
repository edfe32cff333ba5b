/*
 * Builds one CSS provider per Material scheme up front and keeps at most one of them installed on
 * the default display: the one matching libadwaita's current dark state. `apply` forces or
 * releases the colour scheme, then installs the matching provider. The `notify::dark` handler does
 * the same when the desktop switches its appearance. `_beforeChange` fires before a swap, and
 * `_applying` keeps a change started by `apply` from announcing itself a second time.
 */
#include "shell/theme.h"

#include <gtkmm/stylecontext.h>

#include "shell/material/color_scheme.h"
#include "shell/theme_css.h"

namespace quillfern {
namespace {

Glib::RefPtr<Gtk::CssProvider> providerOf(const material::ColorScheme& scheme, bool dark) {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(themeCss(scheme, dark));
    return provider;
}

AdwColorScheme colorSchemeFor(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::light:
            return ADW_COLOR_SCHEME_FORCE_LIGHT;
        case ThemeMode::dark:
            return ADW_COLOR_SCHEME_FORCE_DARK;
        case ThemeMode::system:
            break;
    }
    // ThemeMode::system leaves the choice to the desktop.
    return ADW_COLOR_SCHEME_DEFAULT;
}

}  // namespace

// Both providers are built before the handler connects, so `showMatchingScheme` always has a
// provider to pick. Nothing is installed until the first `apply` or the first desktop switch.
Theme::Theme(std::function<void()> beforeChange)
    : _beforeChange(std::move(beforeChange)),
      _styleManager(adw_style_manager_get_default()),
      _light(providerOf(material::ColorScheme::light(kLightSeed), false)),
      _dark(providerOf(material::ColorScheme::dark(kDarkSeed), true)),
      _darkChanged(_styleManager, "notify::dark",
                   G_CALLBACK(+[](AdwStyleManager*, GParamSpec*, Theme* theme) {
                       theme->showMatchingScheme();
                   }),
                   this) {}

// Takes the installed provider off the display, so its colour definitions do not outlive the
// theme.
Theme::~Theme() {
    if (_shown) {
        Gtk::StyleContext::remove_provider_for_display(Gdk::Display::get_default(), _shown);
    }
}

void Theme::apply(ThemeMode mode) {
    const AdwColorScheme scheme = colorSchemeFor(mode);
    // The scheme is unchanged, so no notify will come and the provider is matched directly. On the
    // first call this installs it without `_beforeChange`, since `_shown` is still null.
    if (scheme == adw_style_manager_get_color_scheme(_styleManager)) {
        showMatchingScheme();
        return;
    }
    // Whether the colours change is known only afterwards (the desktop's may match the
    // forced ones); a fade between equal looks shows nothing.
    if (_shown && _beforeChange) {
        _beforeChange();
    }
    // Setting the scheme may emit `notify::dark` synchronously. The flag keeps that nested call
    // from running `_beforeChange` again.
    _applying = true;
    adw_style_manager_set_color_scheme(_styleManager, scheme);
    // Covers the case where the dark state did not change or the handler did not run. It returns
    // early when the handler already swapped the providers.
    showMatchingScheme();
    _applying = false;
}

void Theme::showMatchingScheme() {
    const auto& wanted = adw_style_manager_get_dark(_styleManager) ? _dark : _light;
    // Only a swap of providers changes the colours, so a notify that leaves the dark state as it
    // was does nothing.
    if (wanted == _shown) {
        return;
    }
    // The desktop switched its appearance.
    if (_shown && !_applying && _beforeChange) {
        _beforeChange();
    }
    const auto display = Gdk::Display::get_default();
    if (_shown) {
        Gtk::StyleContext::remove_provider_for_display(display, _shown);
    }
    // Application priority ranks above the theme's own style sheet, so these colour definitions
    // override libadwaita's.
    Gtk::StyleContext::add_provider_for_display(display, wanted,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    _shown = wanted;
}

}  // namespace quillfern
