#include "shell/quillfern_browser_state.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "async/spawn.h"

namespace quillfern {
namespace {

constexpr std::string_view kCatalogueAsset = "assets/localizations.json";
constexpr std::string_view kTitleBeforeCatalogue = "QUILLFERN Browser";

// The texts of one language; a member that is missing or not an object has none.
const nlohmann::json* textsOf(const nlohmann::json& catalogue, std::string_view language) {
    const auto found = catalogue.find(language);
    return found != catalogue.end() && found->is_object() ? &*found : nullptr;
}

// The value of `key` in `texts`; null counts as missing.
const nlohmann::json* lookUp(const nlohmann::json* texts, std::string_view key) {
    if (texts == nullptr) {
        return nullptr;
    }
    const auto found = texts->find(key);
    return found != texts->end() && !found->is_null() ? &*found : nullptr;
}

// A stored value of another type than text does not fit, like any other unusable value.
std::optional<std::string> storedText(const PreferenceStore& preferences, std::string_view key) {
    try {
        return preferences.getString(key);
    } catch (const PreferenceTypeError&) {
        return std::nullopt;
    }
}

std::string plainText(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

QuillfernBrowserState::QuillfernBrowserState(StoreSource preferences, AssetReader readAsset,
                                             LocaleSource systemLocale)
    : _storeSource(std::move(preferences)),
      _readAsset(std::move(readAsset)),
      _systemLocale(std::move(systemLocale)) {}

QuillfernBrowserState::QuillfernBrowserState(PreferenceStore* preferences, AssetReader readAsset,
                                             LocaleSource systemLocale)
    : QuillfernBrowserState([preferences]() -> Task<PreferenceStore*> { co_return preferences; },
                            std::move(readAsset), std::move(systemLocale)) {}

Task<void> QuillfernBrowserState::load() {
    // The source stays a member while its task runs: the task refers to what it captured.
    Task<PreferenceStore*> opening = _storeSource();
    _preferences = co_await std::move(opening);
    // Without a store the catalogue still loads, in the system's language, so that the window
    // can say in words the user reads that the profile could not be opened.
    nlohmann::json catalogue;
    try {
        catalogue = nlohmann::json::parse(_readAsset(kCatalogueAsset));
    } catch (const std::exception&) {
        co_return;  // unreadable or not JSON: stay on the loading view
    }
    if (!catalogue.is_object() || catalogue.empty()) {
        co_return;
    }
    auto language = initialLanguage(catalogue);
    const auto themeMode = storedThemeMode();
    update([&] {
        _catalogue = std::move(catalogue);
        _language = std::move(language);
        _themeMode = themeMode;
    });
}

std::string QuillfernBrowserState::initialLanguage(const nlohmann::json& catalogue) const {
    std::string candidate;
    if (auto stored =
            _preferences != nullptr ? storedText(*_preferences, "locale") : std::nullopt) {
        candidate = std::move(*stored);
    } else {
        // The system locale only matters while the user has not picked a language.
        const auto system = _systemLocale();
        const auto tag = system.tag();
        candidate = catalogue.contains(tag) ? tag : system.language;
    }
    return catalogue.contains(candidate) ? candidate : "en";
}

ThemeMode QuillfernBrowserState::storedThemeMode() const {
    if (_preferences == nullptr) {
        return ThemeMode::system;
    }
    const auto stored = storedText(*_preferences, "theme");
    return stored ? themeModeNamed(*stored).value_or(ThemeMode::system) : ThemeMode::system;
}

std::string QuillfernBrowserState::t(std::string_view key) const {
    const auto* value = lookUp(textsOf(_catalogue, _language), key);
    if (value == nullptr) {
        value = lookUp(textsOf(_catalogue, "en"), key);
    }
    return value != nullptr ? plainText(*value) : std::string(key);
}

std::vector<std::string> QuillfernBrowserState::languages() const {
    std::vector<std::string> codes;
    for (const auto& [code, texts] : _catalogue.items()) {
        codes.push_back(code);
    }
    std::ranges::sort(codes);
    return codes;
}

std::string QuillfernBrowserState::title() const {
    return isLoaded() ? t("app_name") : std::string(kTitleBeforeCatalogue);
}

void QuillfernBrowserState::setLocale(std::string code) {
    store("locale", code);
    update([&] { _language = std::move(code); });
}

void QuillfernBrowserState::setMode(ThemeMode mode) {
    store("theme", std::string(themeModeName(mode)));
    update([&] { _themeMode = mode; });
}

void QuillfernBrowserState::store(std::string key, std::string value) {
    // The window, the only caller, exists only once a store was there to load from.
    if (_preferences != nullptr) {
        auto what = "storing " + key;
        spawn(_preferences->set(std::move(key), std::move(value)), std::move(what));
    }
}

}  // namespace quillfern
