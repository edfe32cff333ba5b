/*
 * Applies settings-page choices. Each returns early when the value is unchanged; otherwise it
 * updates the window state or calls the environment's setter. Ad blocking, search engine and theme
 * are then marked as changed with the sync engine.
 */
#include "tools/settings_changes.h"

#include <string_view>

namespace quillfern {

namespace {

// The sync engine exists once the window has started; a change before that has nothing to
// mark.
void markChanged(BrowserHomeState& state, std::string_view name) {
    if (state.sync) {
        state.sync->markPreferenceChanged(name);
    }
}

}  // namespace

void chooseThemeMode(BrowserHomeState& state, ThemeMode mode) {
    const HomeEnvironment& environment = state.environment();
    // Without a setMode callback nothing changes, so nothing is marked either.
    if (mode == environment.themeMode || !environment.setMode) {
        return;
    }
    environment.setMode(mode);
    markChanged(state, "theme");
}

void chooseAdBlock(BrowserHomeState& state, bool on) {
    if (on == state.adBlock) {
        return;
    }
    state.update([&] { state.adBlock = on; });
    markChanged(state, "ad_block");
    // Only the state-held settings are persisted here; theme and language go through the
    // environment's setters instead.
    state.startPersist();
}

void chooseSearchEngine(BrowserHomeState& state, std::string engine) {
    if (engine == state.searchEngine) {
        return;
    }
    state.update([&] { state.searchEngine = std::move(engine); });
    markChanged(state, "search_engine");
    state.startPersist();
}

void chooseLanguage(BrowserHomeState& state, std::string language) {
    const HomeEnvironment& environment = state.environment();
    // No markChanged call follows, so a language change never reaches sync.
    if (language == environment.language || !environment.setLocale) {
        return;
    }
    environment.setLocale(std::move(language));
}

}  // namespace quillfern
