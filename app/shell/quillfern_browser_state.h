#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.h"
#include "model/theme_mode.h"
#include "platform/preference_store.h"
#include "platform/system_locale.h"

namespace quillfern {

// The state of the application root: the localization catalogue, the interface language and
// the theme mode. Toolkit-free, so that everything the root decides is testable without a
// display; the root view draws from it and redraws on `changed`.
class QuillfernBrowserState {
  public:
    // The text of a bundled asset by its name ("assets/localizations.json"); throws when the
    // asset cannot be read.
    using AssetReader = std::function<std::string(std::string_view name)>;
    using LocaleSource = std::function<SystemLocale()>;

    // `preferences` is null when the store could not be opened: the root then never leaves
    // the loading view, since nothing the window keeps could be read or stored.
    QuillfernBrowserState(PreferenceStore* preferences, AssetReader readAsset,
                          LocaleSource systemLocale);

    const nlohmann::json& catalogue() const { return _catalogue; }
    const std::string& language() const { return _language; }
    ThemeMode themeMode() const { return _themeMode; }
    bool isLoaded() const { return !_catalogue.empty(); }

    // Reads the catalogue, the stored language and the stored theme. Any failure ends it
    // silently and leaves the state as it was, so the loading view stays.
    Task<void> load();

    // The text of `key` in the current language, else in English, else the key itself.
    std::string t(std::string_view key) const;
    // The catalogue's language codes, ascending by character codes.
    std::vector<std::string> languages() const;
    // The application title: fixed until the catalogue is in, then its "app_name" text.
    std::string title() const;

    // Start storing the choice without waiting for the write, then switch to it.
    void setLocale(std::string code);
    void setMode(ThemeMode mode);

    // Emitted once after every change of what the root shows.
    sigc::signal<void()> changed;

  private:
    template <typename Change>
    void update(Change&& change) {
        std::forward<Change>(change)();
        changed.emit();
    }
    void store(std::string key, std::string value);
    std::string initialLanguage(const nlohmann::json& catalogue) const;
    ThemeMode storedThemeMode() const;

    PreferenceStore* _preferences;
    AssetReader _readAsset;
    LocaleSource _systemLocale;

    nlohmann::json _catalogue = nlohmann::json::object();
    std::string _language = "en";
    ThemeMode _themeMode = ThemeMode::system;
};

}  // namespace quillfern
