/*
 * Tests the root browser state: how it loads the language catalogue through an asset reader, picks
 * a language from a stored locale or else the system locale, reads the stored theme, looks texts
 * up and stores changes. The fixture builds a QuillfernBrowserState over a SqlitePreferenceStore
 * in a temporary profile. The reader hands back catalogueText, or throws when that is empty, and
 * the locale lambda hands back systemLocale. Each call of state() replaces the previous state and
 * counts its `changed` signals in `changes`. A test runs load() to completion through runTask
 * before it reads the language, the theme or the texts.
 */
#include "shell/quillfern_browser_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sqlite_preference_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

using namespace quillfern;

namespace {

// The root state over a real preference store in a profile of its own, with the catalogue
// text and the system locale under the test's control.
class RootStateTest : public ::testing::Test {
  protected:
    // Reopening this file with a new store sees only the writes that have finished, which is why
    // tests flush before reopening.
    std::filesystem::path prefsFile() const { return _profile.path() / "prefs.sqlite3"; }
    PreferenceStore& prefs() { return *_store; }

    // Assigning to _state destroys the state made before, so a reference returned by an earlier
    // call must not be used after the next one. The lambdas read catalogueText and systemLocale
    // when the state calls them, not when it is built, so a test may change either before load().
    QuillfernBrowserState& state(PreferenceStore* store) {
        _state = std::make_unique<QuillfernBrowserState>(
            store,
            [this](std::string_view name) -> std::string {
                // The reader is asked only for this one asset; any other name fails the test.
                EXPECT_EQ(name, "assets/localizations.json");
                // A nullopt catalogue stands for a missing asset: the throw is how load() sees it.
                if (!catalogueText) {
                    throw std::runtime_error("no such asset");
                }
                return *catalogueText;
            },
            [this] { return systemLocale; });
        // Every emission counts, so a test that wants to count the changes of one step resets
        // `changes` first.
        _state->changed.connect([this] { ++changes; });
        return *_state;
    }
    QuillfernBrowserState& state() { return state(_store.get()); }

    // Builds over the fixture's own store and waits for load() to finish, for tests that need a
    // loaded state and nothing else.
    QuillfernBrowserState& loaded() {
        auto& root = state();
        test::runTask(root.load());
        return root;
    }

    // Waits for every write started so far; the store finishes writes in order.
    void flushWrites() { test::runTask(_store->setAll({})); }

    // The default catalogue has English and Japanese, each with its own app_name.
    std::optional<std::string> catalogueText =
        R"({"en": {"app_name": "Quillfern Browser"}, "ja": {"app_name": "Quillfern ブラウザ"}})";
    // The default system locale is English, so a test that wants another language must set it or
    // store one.
    SystemLocale systemLocale{"en", "US"};
    int changes = 0;

  private:
    // _profile is declared before _store so that the directory exists when the store opens in it.
    // Members are destroyed in reverse, so _state goes first, then the store it points to, then
    // the directory.
    test::TempDir _profile;
    std::unique_ptr<SqlitePreferenceStore> _store = SqlitePreferenceStore::open(prefsFile());
    std::unique_ptr<QuillfernBrowserState> _state;
};

// Builds a catalogue in which every language's app_name is its own code, so a test can tell from a
// text which language was chosen. The separator is added only once text holds more than "{". For
// {"en", "ja"} the result is {"en": {"app_name": "en"}, "ja": {"app_name": "ja"}}. Codes are not
// escaped.
std::string catalogueOf(const std::vector<std::string>& languages) {
    std::string text = "{";
    for (const auto& language : languages) {
        text += (text.size() > 1 ? ", \"" : "\"") + language + R"(": {"app_name": ")" + language +
                "\"}";
    }
    return text + "}";
}

}  // namespace

// These cases fix the choosing rules. A stored locale is used as it stands when the catalogue has
// it. A system tag (language-region) beats the bare language when listed. Deprecated language and
// region codes count as their current ones, and a script suffix is dropped. The fallback is always
// "en", even for a catalogue without English.
TEST_F(RootStateTest, PicksTheLanguageFromTheStoredLocaleOrElseTheSystemLocale) {
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        const char* posixLocale;
        std::vector<std::string> catalogue;
        std::string expected;
    };
    const Case cases[] = {
        {"system language without the tag", {}, "ja_JP.UTF-8", {"en", "ja"}, "ja"},
        {"system tag when listed", {}, "ja_JP.UTF-8", {"en", "ja", "ja-JP"}, "ja-JP"},
        {"system tag alone listed", {}, "pt_BR.UTF-8", {"en", "pt-BR"}, "pt-BR"},
        {"neither tag nor language", {}, "ja_JP.UTF-8", {"en", "fr"}, "en"},
        {"stored code wins over the system", "fr", "ja_JP.UTF-8", {"en", "fr", "ja"}, "fr"},
        {"stored code not in the catalogue", "xx", "ja_JP.UTF-8", {"en", "ja"}, "en"},
        {"stored tag is taken as it is", "zh-TW", "zh_CN.UTF-8", {"en", "zh-CN", "zh-TW"}, "zh-TW"},
        {"deprecated language code", {}, "iw_IL.UTF-8", {"en", "he"}, "he"},
        {"deprecated region code", {}, "my_BU.UTF-8", {"en", "my-MM"}, "my-MM"},
        {"a script takes no part in the tag", {}, "sr_RS.UTF-8@latin", {"en", "sr-RS"}, "sr-RS"},
        {"no English in the catalogue", {}, "ja_JP.UTF-8", {"de", "fr"}, "en"},
        {"C locale", {}, "C", {"de", "en"}, "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a new profile and store, so a locale stored by one case is never seen by
        // the next.
        test::TempDir profile;
        auto store = SqlitePreferenceStore::open(profile.path() / "prefs.sqlite3");
        if (c.stored) {
            test::runTask(store->set("locale", *c.stored));
        }
        catalogueText = catalogueOf(c.catalogue);
        // The case gives a POSIX locale string such as "ja_JP.UTF-8", which fromPosix turns into
        // the language and region the state sees.
        systemLocale = SystemLocale::fromPosix(c.posixLocale);
        auto& root = state(store.get());
        test::runTask(root.load());
        EXPECT_EQ(root.language(), c.expected);
    }
}

// A boolean under "locale" is ignored rather than read, so the system language "ja" decides.
TEST_F(RootStateTest, AStoredLocaleOfAnotherTypeCountsAsNone) {
    test::runTask(prefs().set("locale", true));
    systemLocale = {"ja", "JP"};
    EXPECT_EQ(loaded().language(), "ja");
}

// Only the exact lowercase names "dark", "light" and "system" are taken. Another case, surrounding
// spaces, an empty string or a value of another type all leave the mode at system.
TEST_F(RootStateTest, TakesTheStoredThemeOnlyWhenItNamesAMode) {
    struct Case {
        std::optional<PreferenceValue> stored;
        ThemeMode expected;
    };
    const Case cases[] = {
        {{}, ThemeMode::system},
        {std::string("dark"), ThemeMode::dark},
        {std::string("light"), ThemeMode::light},
        {std::string("system"), ThemeMode::system},
        {std::string("Dark"), ThemeMode::system},
        {std::string(" dark"), ThemeMode::system},
        {std::string(""), ThemeMode::system},
        {std::int64_t{2}, ThemeMode::system},
    };
    for (const auto& c : cases) {
        test::TempDir profile;
        auto store = SqlitePreferenceStore::open(profile.path() / "prefs.sqlite3");
        if (c.stored) {
            test::runTask(store->set("theme", *c.stored));
        }
        auto& root = state(store.get());
        test::runTask(root.load());
        // PreferenceValue is a variant, so the failure message prints whichever alternative was
        // stored.
        EXPECT_EQ(root.themeMode(), c.expected)
            << (c.stored ? std::visit([](const auto& v) { return ::testing::PrintToString(v); },
                                      *c.stored)
                         : "nothing stored");
    }
}

// Both the stored language and the stored theme come in with a single change signal for the whole
// load. Before the load, the title is the loading title "QUILLFERN Browser", not a text of the
// catalogue.
TEST_F(RootStateTest, LoadingShowsTheCatalogueWithOneChange) {
    test::runTask(prefs().set("locale", std::string("ja")));
    test::runTask(prefs().set("theme", std::string("dark")));
    auto& root = state();
    EXPECT_EQ(root.title(), "QUILLFERN Browser");
    test::runTask(root.load());
    EXPECT_TRUE(root.isLoaded());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(root.language(), "ja");
    EXPECT_EQ(root.themeMode(), ThemeMode::dark);
    EXPECT_EQ(root.title(), "Quillfern ブラウザ");
}

// When the catalogue is missing or is not a non-empty JSON object of valid UTF-8, load() leaves
// the state unloaded. It shows the defaults "en" and system instead of the stored "ja" and dark,
// and signals nothing.
TEST_F(RootStateTest, AnUnusableCatalogueOrNoStoreKeepsTheLoadingView) {
    struct Case {
        const char* what;
        std::optional<std::string> catalogue;
        bool withStore = true;
    };
    const Case cases[] = {
        {"asset missing", std::nullopt},
        {"not JSON", R"({"en": {"app_name": "A"})"},
        {"empty text", ""},
        {"a list", R"([{"en": {"app_name": "A"}}])"},
        {"a string", R"("en")"},
        {"empty object", "{}"},
        {"invalid UTF-8", "{\"en\": {\"app_name\": \"\xC3\x28\"}}"},
    };
    test::runTask(prefs().set("locale", std::string("ja")));
    test::runTask(prefs().set("theme", std::string("dark")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A nullopt makes the reader throw, as for a missing asset.
        catalogueText = c.catalogue;
        // The counter is shared by all the cases, so it is reset before each one.
        changes = 0;
        auto& root = state(c.withStore ? &prefs() : nullptr);
        test::runTask(root.load());
        EXPECT_FALSE(root.isLoaded());
        EXPECT_EQ(root.language(), "en");
        EXPECT_EQ(root.themeMode(), ThemeMode::system);
        EXPECT_EQ(root.title(), "QUILLFERN Browser");
        EXPECT_EQ(changes, 0);
    }
}

// A null store does not stop the load: the language comes from the system locale, the theme stays
// at system, and the title comes from the Japanese entry.
TEST_F(RootStateTest, WithoutAStoreTheCatalogueLoadsInTheSystemLanguageAndNothingIsStored) {
    catalogueText = R"({"en": {"app_name": "A"}, "ja": {"app_name": "B"}})";
    systemLocale = {"ja", "JP"};
    auto& root = state(nullptr);
    test::runTask(root.load());
    EXPECT_TRUE(root.isLoaded());
    EXPECT_EQ(root.language(), "ja");
    EXPECT_EQ(root.themeMode(), ThemeMode::system);
    EXPECT_EQ(root.title(), "B");
}

// A text is looked up in the current language, then in English, and else the key itself is
// returned. A null value counts as absent. Numbers and booleans are turned into text (7, 1.5,
// true). A language whose entry is not an object, or is null, or is not in the catalogue at all,
// falls through to English.
TEST_F(RootStateTest, LooksTextsUpInTheLanguageThenInEnglishThenGivesTheKey) {
    catalogueText = R"({
        "en": {"app_name": "Quillfern Browser", "ui_share": "Share", "ui_ok": "OK",
               "ui_count": 3, "ui_ratio": 1.5, "ui_flag": true, "ui_gone": null},
        "ja": {"ui_ok": "決定", "ui_share": null, "ui_count": 7, "ui_gone": null},
        "de": "not an object",
        "fr": null
    })";
    struct Case {
        const char* language;
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"ja", "ui_ok", "決定"},
        {"ja", "ui_share", "Share"},  // null in the language: English
        {"ja", "ui_count", "7"},
        {"ja", "ui_ratio", "1.5"},
        {"ja", "ui_flag", "true"},
        {"ja", "ui_gone", "ui_gone"},  // null everywhere: the key
        {"ja", "ui_nowhere", "ui_nowhere"},
        {"ja", "", ""},
        {"de", "ui_ok", "OK"},  // a language that is no object has no texts
        {"fr", "ui_share", "Share"},
        {"xx", "ui_share", "Share"},
        {"en", "ui_count", "3"},
    };
    // The catalogue is loaded once; setLocale then switches the language for each case without
    // loading again.
    auto& root = loaded();
    for (const auto& c : cases) {
        root.setLocale(c.language);
        EXPECT_EQ(root.t(c.key), c.expected) << c.language << " " << c.key;
    }
}

// The title is looked up under the key "app_name", so with no language holding it the key itself
// is shown.
TEST_F(RootStateTest, TheTitleIsTheKeyWhenNoLanguageHasIt) {
    catalogueText = R"({"en": {"ui_ok": "OK"}, "ja": {}})";
    EXPECT_EQ(loaded().title(), "app_name");
}

// The order is by character code, so the uppercase "Zz" comes before "de", and "en" before
// "en-GB".
TEST_F(RootStateTest, ListsTheLanguagesByCharacterCodes) {
    catalogueText = catalogueOf({"zh-TW", "ja", "en", "Zz", "de", "en-GB", "zh-CN"});
    const std::vector<std::string> expected = {"Zz", "de", "en", "en-GB", "ja", "zh-CN", "zh-TW"};
    EXPECT_EQ(loaded().languages(), expected);
}

// setLocale and setMode take effect at once and each emits one change. The store writes happen
// later, so they are flushed before the file is reopened.
TEST_F(RootStateTest, SettingTheLanguageOrThemeChangesAtOnceAndIsStored) {
    auto& root = loaded();
    changes = 0;
    root.setLocale("ja");
    EXPECT_EQ(root.language(), "ja");
    EXPECT_EQ(root.title(), "Quillfern ブラウザ");
    EXPECT_EQ(changes, 1);
    root.setMode(ThemeMode::dark);
    EXPECT_EQ(root.themeMode(), ThemeMode::dark);
    EXPECT_EQ(changes, 2);

    // An empty setAll finishes only after the earlier writes, because the store finishes its
    // writes in order.
    flushWrites();
    auto reopened = SqlitePreferenceStore::open(prefsFile());
    EXPECT_EQ(reopened->getString("locale"), "ja");
    EXPECT_EQ(reopened->getString("theme"), "dark");

    // The next start finds both.
    auto& next = state(reopened.get());
    // state() has replaced `root`, which must not be used from here on; the new state reads the
    // reopened store.
    test::runTask(next.load());
    EXPECT_EQ(next.language(), "ja");
    EXPECT_EQ(next.themeMode(), ThemeMode::dark);
}
