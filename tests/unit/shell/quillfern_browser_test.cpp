/*
 * Tests the browser window built over a QuillfernBrowserState. It shows a loading view until the
 * catalogue is in, shows an unavailable page when there is no store, and builds the home once
 * through a factory. A language change rebuilds that same home with a new HomeEnvironment, and a
 * theme change sets Adwaita's dark flag and the named colours and fades between them. The fixture
 * opens a SqlitePreferenceStore in a temporary profile and presents the window with a factory that
 * counts builds and records every environment handed down. The GTK main loop then runs through
 * iterateUntil until the awaited condition holds.
 */
#include "shell/quillfern_browser.h"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/g_object_ptr.h"
#include "async/shared_outcome.h"
#include "platform/asset_reader.h"
#include "platform/sqlite_preference_store.h"
#include "shell/material/color_scheme.h"
#include "support/gtk_test_init.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

using namespace quillfern;

namespace {

// Stands in for the browser window: remembers every environment it was handed, so a test
// sees what the root passed down and that the content was built only once.
class RecordingHome : public HomeContent {
  public:
    // Holds a reference to the fixture's vector, so the home must be destroyed before that vector;
    // TearDown sees to this by destroying the window first.
    explicit RecordingHome(std::vector<HomeEnvironment>& handed) : _handed(handed) {}
    Gtk::Widget& widget() override { return _label; }
    // Every rebuild appends, so the first entry of `handed` comes from the factory and each later
    // one from a language change.
    void rebuild(HomeEnvironment environment) override {
        _handed.push_back(std::move(environment));
    }

  private:
    std::vector<HomeEnvironment>& _handed;
    Gtk::Label _label{"home"};
};

class QuillfernBrowserTest : public ::testing::Test {
  protected:
    // GTK is initialised once for the whole suite.
    static void SetUpTestSuite() { test::initGtkOnce(); }

    // Lets the writes the root started finish before the profile goes away.
    void TearDown() override {
        // `handed` is declared after `window` and would be destroyed before it, while the home
        // still refers to it; resetting the window first also stops any further writes.
        window.reset();
        // An empty setAll finishes after every earlier write, so the profile directory is not
        // removed under a pending one.
        test::runTask(_store->setAll({}));
    }

    // The default reader reads the bundled assets. When storeOpened is false, the state gets a
    // null store, as for a profile that could not be opened. The system locale is always ja_JP
    // here.
    void open(QuillfernBrowserState::AssetReader reader = &quillfern::readAsset) {
        // A profile whose store could not be opened is a null one.
        PreferenceStore* store = storeOpened ? _store.get() : nullptr;
        auto state = std::make_unique<QuillfernBrowserState>(store, std::move(reader), [] {
            return SystemLocale{"ja", "JP"};
        });
        present(std::move(state));
    }

    // Shows the window over `state`; the home it builds records what it was handed.
    void present(std::unique_ptr<QuillfernBrowserState> state) {
        // The factory runs only when the home is first built; later language changes reach the
        // same RecordingHome through rebuild().
        window = std::make_unique<QuillfernBrowser>(
            std::move(state), [this](PreferenceStore&, HomeEnvironment environment) {
                ++built;
                handed.push_back(std::move(environment));
                return std::make_unique<RecordingHome>(handed);
            });
        window->present();
    }

    // home() stays null until the factory has built the home.
    bool waitForHome() {
        return test::iterateUntil([this] { return window->home() != nullptr; });
    }

    // Reads a named colour through the style context API, which is deprecated, so its warnings are
    // silenced. The colour is packed as opaque 0xFFRRGGBB to compare with the ColorScheme values.
    // Each channel is rounded to the nearest step of 255: 0.5 gives 128, that is 0x80.
    static std::uint32_t namedColour(Gtk::Widget& widget, const char* name) {
        GdkRGBA colour{};
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        EXPECT_TRUE(gtk_style_context_lookup_color(gtk_widget_get_style_context(widget.gobj()),
                                                   name, &colour))
            << name;
        G_GNUC_END_IGNORE_DEPRECATIONS
        const auto channel = [](float value) {
            return static_cast<std::uint32_t>(value * 255.0f + 0.5f);
        };
        return 0xFF000000u | channel(colour.red) << 16 | channel(colour.green) << 8 |
               channel(colour.blue);
    }

    // The colour of the window's pixel at (`x`, `y`), drawn as the window would draw it now.
    static std::uint32_t drawnPixel(Gtk::Window& window, int x, int y) {
        GtkWidget* widget = GTK_WIDGET(window.gobj());
        auto live = GObjectPtr<GdkPaintable>::adopt(gtk_widget_paintable_new(widget));
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(live.get(), snapshot, window.get_width(), window.get_height());
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        // With nothing to draw there is no node, and the pixel reads as 0.
        if (node == nullptr) {
            return 0;
        }
        // The area is one pixel, so the texture has a single row of four bytes and sizeof pixel
        // serves as its stride.
        const graphene_rect_t area =
            GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(y), 1.0F, 1.0F);
        GdkTexture* texture =
            gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(widget)), node, &area);
        gsk_render_node_unref(node);
        std::uint32_t pixel = 0;
        // One pixel in the native-endian 0xAARRGGBB of cairo's ARGB32.
        gdk_texture_download(texture, reinterpret_cast<guchar*>(&pixel), sizeof pixel);
        g_object_unref(texture);
        return pixel;
    }

    // The profile is declared before the store so the directory exists when the store opens in it.
    test::TempDir profile;
    std::unique_ptr<SqlitePreferenceStore> _store =
        SqlitePreferenceStore::open(profile.path() / "prefs.sqlite3");
    // Read by open(), so a test sets it before calling open().
    bool storeOpened = true;
    std::unique_ptr<QuillfernBrowser> window;
    std::vector<HomeEnvironment> handed;
    int built = 0;
};

}  // namespace

// A reader that throws MissingAsset keeps the window on its loading view: it maps with the loading
// title and the home is never built.
TEST_F(QuillfernBrowserTest, ShowsTheLoadingViewUntilTheCatalogueIsIn) {
    open([](std::string_view) -> std::string { throw MissingAsset("gone"); });
    ASSERT_TRUE(test::iterateUntil([this] { return window->get_mapped(); }));
    EXPECT_EQ(window->get_title(), "QUILLFERN Browser");
    EXPECT_EQ(window->home(), nullptr);
    EXPECT_EQ(built, 0);
}

// The window's child is an overlay over a stack of pages. The test checks that the stack shows the
// "unavailable" page, with the catalogue's text rather than the bare key, and that the home
// factory never ran.
TEST_F(QuillfernBrowserTest, AProfileThatCannotBeOpenedIsSaidSoAndNoWindowIsBuilt) {
    storeOpened = false;
    open();
    auto* fade = dynamic_cast<Gtk::Overlay*>(window->get_child());
    ASSERT_NE(fade, nullptr);
    auto* pages = dynamic_cast<Gtk::Stack*>(fade->get_child());
    ASSERT_NE(pages, nullptr);
    ASSERT_TRUE(
        test::iterateUntil([&] { return pages->get_visible_child_name() == "unavailable"; }));
    auto* message = dynamic_cast<Gtk::Label*>(pages->get_visible_child());
    ASSERT_NE(message, nullptr);
    const std::string text = message->get_text();
    EXPECT_EQ(text, window->state().t("ui_profile_unavailable"));
    EXPECT_NE(text, "ui_profile_unavailable") << "a text of the catalogue";
    EXPECT_EQ(built, 0);
}

// The store opens beside the window: the window is on screen with its loading view first, and
// what the store holds (here a stored language) is read only once it is open.
TEST_F(QuillfernBrowserTest, ShowsBeforeTheStoreIsOpenAndReadsItOnceItIs) {
    // The locale is stored before the window opens, so that reading it shows the store was used
    // once it became available.
    test::runTask(_store->set("locale", std::string("fr")));
    // This local outcome hides the fixture's flag of the same name; finishing it is what lets the
    // coroutine hand the store over.
    SharedOutcome storeOpened;
    auto state = std::make_unique<QuillfernBrowserState>(
        [&]() -> Task<PreferenceStore*> {
            co_await storeOpened;
            co_return _store.get();
        },
        &quillfern::readAsset,
        [] {
            return SystemLocale{"ja", "JP"};
        });
    present(std::move(state));
    ASSERT_TRUE(test::iterateUntil([this] { return window->get_mapped(); }));
    // Nothing but the store's opening can bring the home in, and it has not opened.
    EXPECT_EQ(window->home(), nullptr);
    // Until the coroutine returns, the state has no preferences, and so no home can be built.
    EXPECT_EQ(window->state().preferences(), nullptr);

    // Finishing the outcome resumes the coroutine, which returns the fixture's store to the state.
    storeOpened.finish();
    ASSERT_TRUE(waitForHome());
    EXPECT_EQ(window->state().preferences(), _store.get());
    ASSERT_EQ(handed.size(), 1u);
    // The stored "fr" wins over the system's "ja".
    EXPECT_EQ(handed[0].language, "fr");
}

// With the bundled catalogue and a ja_JP system, the home gets Japanese texts, the system theme
// and all eleven catalogue languages in character-code order.
TEST_F(QuillfernBrowserTest, OpensTheHomeInTheSystemLanguageFromTheBundledCatalogue) {
    open();
    ASSERT_TRUE(waitForHome());
    EXPECT_EQ(window->get_title(), "Quillfern ブラウザ");
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].language, "ja");
    EXPECT_EQ(handed[0].t("ui_share"), "共有");
    EXPECT_EQ(handed[0].themeMode, ThemeMode::system);
    const std::vector<std::string> languages = {"de", "en",    "es", "fr",    "it",   "ja",
                                                "ko", "pt-BR", "ru", "zh-CN", "zh-TW"};
    EXPECT_EQ(handed[0].languages, languages);
}

// A language change hands the existing home a second environment instead of building a new home.
// The title follows the new language too.
TEST_F(QuillfernBrowserTest, ALanguageChangeRebuildsTheSameHomeWithTheNewTexts) {
    open();
    ASSERT_TRUE(waitForHome());
    auto* home = window->home();
    handed[0].setLocale("de");
    EXPECT_EQ(window->home(), home);
    EXPECT_EQ(built, 1);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[1].language, "de");
    EXPECT_EQ(handed[1].t("ui_settings"), "Einstellungen");
    EXPECT_EQ(window->get_title(), "Quillfern Browser");
}

// Each mode sets Adwaita's dark flag and the named colours that the home's widget resolves from
// the ColorScheme of that mode's seed.
TEST_F(QuillfernBrowserTest, TheThemeModeForcesTheMatchingSchemeOntoTheNamedColours) {
    open();
    ASSERT_TRUE(waitForHome());
    const auto light = material::ColorScheme::light(Theme::kLightSeed);
    const auto dark = material::ColorScheme::dark(Theme::kDarkSeed);
    struct Case {
        ThemeMode mode;
        bool dark;
        const material::ColorScheme& scheme;
    };
    // Dark comes before light, so the stored theme ends as "light", which is checked at the end.
    const Case cases[] = {{ThemeMode::dark, true, dark}, {ThemeMode::light, false, light}};
    for (const auto& c : cases) {
        handed.back().setMode(c.mode);
        EXPECT_EQ(handed.back().themeMode, c.mode);
        EXPECT_EQ(adw_style_manager_get_dark(adw_style_manager_get_default()), c.dark);
        auto& widget = window->home()->widget();
        EXPECT_EQ(namedColour(widget, "accent_bg_color"), c.scheme.primary);
        EXPECT_EQ(namedColour(widget, "window_bg_color"), c.scheme.background);
        EXPECT_EQ(namedColour(widget, "view_fg_color"), c.scheme.onSurface);
    }
    // Flushes the theme writes so the reopened store reads the last one.
    test::runTask(_store->setAll({}));
    EXPECT_EQ(SqlitePreferenceStore::open(profile.path() / "prefs.sqlite3")->getString("theme"),
              "light");
}

// A stored dark theme is in force by the time the home exists; no change is needed to switch it
// on.
TEST_F(QuillfernBrowserTest, AStoredDarkThemeIsOnFromTheFirstFrame) {
    test::runTask(_store->set("theme", std::string("dark")));
    open();
    ASSERT_TRUE(waitForHome());
    EXPECT_TRUE(adw_style_manager_get_dark(adw_style_manager_get_default()));
    EXPECT_EQ(namedColour(window->home()->widget(), "window_bg_color"),
              material::ColorScheme::dark(Theme::kDarkSeed).background);
}

// A frame drawn while the theme changes shows neither the old colours nor the new ones but a
// mix of both. A machine too busy to draw during the 200 ms may skip the middle; the change is
// tried again then.
TEST_F(QuillfernBrowserTest, AChangeOfThemeFadesFromTheOldColoursToTheNewOnes) {
    open();
    ASSERT_TRUE(waitForHome());
    const std::uint32_t light = material::ColorScheme::light(Theme::kLightSeed).background;
    const std::uint32_t dark = material::ColorScheme::dark(Theme::kDarkSeed).background;
    // Beside the home's label, in the window's background.
    const auto sample = [this] { return drawnPixel(*window, 40, window->get_height() / 2); };
    std::vector<std::uint32_t> frames;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj()));
    ASSERT_NE(clock, nullptr);
    // A plain struct gives the C callback its data. The captureless lambda turns into a function
    // pointer with unary +.
    struct Sampler {
        std::function<std::uint32_t()> sample;
        std::vector<std::uint32_t>* frames;
    } sampler{sample, &frames};
    // The swapped connection passes the sampler as the callback's only argument.
    const gulong painted = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](Sampler* s) { s->frames->push_back(s->sample()); }),
        &sampler);
    bool mixed = false;
    for (int attempt = 0; attempt < 5 && !mixed; ++attempt) {
        for (const auto& [mode, end] :
             {std::pair{ThemeMode::light, light}, {ThemeMode::dark, dark}}) {
            frames.clear();
            handed.back().setMode(mode);
            // A fade that never reaches its end colour fails at once, printing both colours in
            // hex.
            ASSERT_TRUE(test::iterateUntil([&] { return sample() == end; }))
                << std::hex << "drawn " << sample() << ", expected " << end;
            mixed = mixed || std::any_of(frames.begin(), frames.end(), [&](std::uint32_t pixel) {
                        return pixel != light && pixel != dark;
                    });
        }
    }
    // The sampler lives on this stack frame, so the handler is disconnected before it goes out of
    // scope.
    g_signal_handler_disconnect(clock, painted);
    EXPECT_TRUE(mixed) << "no frame between the light and the dark colours";
}
