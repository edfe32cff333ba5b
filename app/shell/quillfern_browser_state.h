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
    // The profile's store once it is open; null when it could not be opened.
    using StoreSource = std::function<Task<PreferenceStore*>()>;

    // The store may still be opening: `load` waits for it, so the window can show before it
    // is read. A null store leaves the root on the loading view for good, since nothing the
    // window keeps could be read or stored.
    QuillfernBrowserState(StoreSource preferences, AssetReader readAsset,
                          LocaleSource systemLocale);
    // A store that is open already (or null).
    QuillfernBrowserState(PreferenceStore* preferences, AssetReader readAsset,
                          LocaleSource systemLocale);

    const nlohmann::json& catalogue() const { return _catalogue; }
    const std::string& language() const { return _language; }
    ThemeMode themeMode() const { return _themeMode; }
    bool isLoaded() const { return !_catalogue.empty(); }
    // The store `load` read from; null before that, and when it could not be opened.
    PreferenceStore* preferences() const { return _preferences; }

    // Waits for the store, then reads the catalogue, the stored language and the stored
    // theme. Any failure ends it silently and leaves the state as it was, so the loading view
    // stays.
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

    StoreSource _storeSource;
    PreferenceStore* _preferences = nullptr;
    AssetReader _readAsset;
    LocaleSource _systemLocale;

    nlohmann::json _catalogue = nlohmann::json::object();
    std::string _language = "en";
    ThemeMode _themeMode = ThemeMode::system;
};

}  // namespace quillfern
