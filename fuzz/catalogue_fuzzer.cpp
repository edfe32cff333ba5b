// Any catalogue text through the root's loader: it loads or leaves the loading view, never
// throws, and once loaded the language is one the catalogue has (or English), the language
// list is the catalogue's codes in order, and every text lookup answers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "shell/quillfern_browser_state.h"
#include "support/memory_preference_store.h"
#include "support/run_task.h"

using namespace quillfern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks what the profile already holds and the system's locale.
    if (size < 1) {
        return 0;
    }
    const std::string_view catalogue(reinterpret_cast<const char*>(data) + 1, size - 1);
    static constexpr std::string_view storedLocales[] = {"", "en", "fr", "de-DE", "zz"};
    static constexpr std::string_view storedThemes[] = {"", "dark", "sepia"};
    const std::string_view locale = storedLocales[data[0] % 5];
    const std::string_view theme = storedThemes[data[0] / 5 % 3];

    test::MemoryPreferenceStore store;
    if (!locale.empty()) {
        store.put("locale", std::string(locale));
    }
    if (!theme.empty()) {
        store.put("theme", std::string(theme));
    }
    if (data[0] >= 128) {
        store.put("locale", true);  // a stored value of the wrong type
    }
    QuillfernBrowserState state(
        &store, [&](std::string_view) { return std::string(catalogue); },
        [] {
            return SystemLocale{"de", "DE"};
        });
    test::runTask(state.load());

    if (!state.isLoaded()) {
        FUZZ_CHECK(state.title() == "QUILLFERN Browser");
        FUZZ_CHECK(state.language() == "en");
        return 0;
    }
    const auto& loaded = state.catalogue();
    FUZZ_CHECK(loaded.is_object() && !loaded.empty());
    FUZZ_CHECK(state.language() == "en" || loaded.contains(state.language()));
    const auto languages = state.languages();
    FUZZ_CHECK(languages.size() == loaded.size());
    FUZZ_CHECK(std::ranges::is_sorted(languages));
    state.title();
    for (const auto& [code, texts] : loaded.items()) {
        if (texts.is_object()) {
            for (const auto& [key, text] : texts.items()) {
                state.t(key);
            }
        }
    }
    return 0;
}
