// The page tools through the real engine: what they do to and get from real pages.

#include <glib.h>
#include <glib/gi18n.h>
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "support/run_task.h"
#include "tools/find_in_page.h"
#include "tools/reader_mode.h"
#include "tools/save_pdf.h"
#include "tools/translate_page.h"
#include "web_page_fixture.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using test::runTask;

using FindInPageWebTest = test::WebPageFixture;

TEST_F(FindInPageWebTest, SelectsAMatchOfTheTypedTextInThePage) {
    open("/find.html");
    dialogs.answer = DialogAnswer{.text = "FERN"};
    runTask(findInPage(state, dialogs));
    // The engine selects the match it moved to; its highlight of all matches is drawn over
    // the page and is out of the page's sight.
    EXPECT_TRUE(test::iterateUntil(
        [&] { return evaluate("window.getSelection().toString()") == "\"fern\""; }, 30s))
        << evaluate("window.getSelection().toString()").value_or("none");
}

TEST_F(FindInPageWebTest, OnTheStartPageAsksAndEndsQuietly) {
    // The window still holds the controller of the page's view, which is gone with its tab's
    // switch to a blank one: the search must end without a failure.
    open("/find.html");
    state.newTab();
    dialogs.answer = DialogAnswer{.text = "fern"};
    EXPECT_NO_THROW(runTask(findInPage(state, dialogs)));
    EXPECT_EQ(dialogs.asked.size(), 1U);
}

using ReaderWebTest = test::WebPageFixture;

TEST_F(ReaderWebTest, ReadsTheFirstArticleOrMainElementElseTheBody) {
    const struct {
        const char* path;
        std::optional<std::string> text;
    } cases[] = {
        {"/reader-article.html",
         "The article\n\nOnly this element is read: its heading, this paragraph and nothing "
         "around it on the page."},
        {"/reader-main.html",
         "The main element holds the text here, a paragraph long enough to be worth reading."},
        {"/reader-body.html",
         "Without an article or a main element the whole body is read,\nevery block of it, each "
         "on a line of its own."},
        // 39 emoji of two UTF-16 units each and "a字": 80 units once the blank lines and spaces
        // of the preformatted text are trimmed; 38 emoji and "abc" are 79.
        {"/reader-80.html", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀a字"},
        {"/reader-79.html", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        open(c.path);
        notices.shown.clear();
        runTask(reader(state, notices));
        EXPECT_EQ(state.readerText, c.text);
        EXPECT_EQ(notices.shown, c.text ? std::vector<std::string>{}
                                        : std::vector<std::string>{"T:ui_reader_mode_unavailable"});
    }
}

// A desktop in `language` for as long as it lives, as far as the toolkit's texts go: GTK then
// names its printers in that language. (The machine need not have that language's locale:
// messages follow LANGUAGE under any locale but "C".)
class DesktopLanguage {
  public:
    explicit DesktopLanguage(const char* language)
        : _language(g_getenv("LANGUAGE") != nullptr ? g_getenv("LANGUAGE") : ""),
          _locale(setlocale(LC_ALL, nullptr)) {
        g_setenv("LANGUAGE", language, TRUE);
        changeLocale("C.UTF-8");
    }
    DesktopLanguage(const DesktopLanguage&) = delete;
    DesktopLanguage& operator=(const DesktopLanguage&) = delete;
    ~DesktopLanguage() {
        g_setenv("LANGUAGE", _language.c_str(), TRUE);
        changeLocale(_locale.c_str());
    }

  private:
    // Only a change of the locale makes gettext forget the messages it has looked up: by way
    // of "C" when the locale stays.
    static void changeLocale(const char* locale) {
        setlocale(LC_ALL, "C");
        setlocale(LC_ALL, locale);
    }

    std::string _language;
    std::string _locale;
};

using SavePdfWebTest = test::WebPageFixture;

TEST_F(SavePdfWebTest, WritesAReadablePdfOfThePageInEveryDesktopLanguage) {
    const struct {
        const char* language;
        // GTK's name for its print-to-file printer in that language.
        const char* printerName;
    } cases[] = {
        {"en", "Print to File"},
        {"de", "In Datei drucken"},
        {"ja", "ファイルに出力する"},
        {"ru", "Печатать в файл"},
    };
    open("/titled.html");
    std::int64_t now = 1'700'000'000'123;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        DesktopLanguage desktop(c.language);
        // Without GTK's translation (package libgtk-4-common) this desktop would not be one.
        ASSERT_STREQ(g_dgettext("gtk40", "Print to File"), c.printerName);
        notices.shown.clear();
        clock.set(++now);
        runTask(savePdf(state, {.notices = notices, .documents = documents, .clock = clock}), 90s);

        auto path = profile.path() / "Documents" / ("QUILLFERN-" + std::to_string(now) + ".pdf");
        EXPECT_EQ(notices.shown, std::vector<std::string>{path.string()});
        EXPECT_NE(test::pdfText(path).find("A page with a title."), std::string::npos);
    }
}

// A toolkit without its print-to-file backend: saving ends with the failure notice instead of
// waiting for a printer that never comes.
TEST_F(SavePdfWebTest, WithoutAPrinterToAFileSaysFailed) {
    GtkSettings* settings = gtk_settings_get_default();
    gchar* backends = nullptr;
    g_object_get(settings, "gtk-print-backends", &backends, nullptr);
    g_object_set(settings, "gtk-print-backends", "cups", nullptr);
    open("/titled.html");
    runTask(savePdf(state, {.notices = notices, .documents = documents, .clock = clock}), 90s);
    g_object_set(settings, "gtk-print-backends", backends, nullptr);
    g_free(backends);
    EXPECT_EQ(notices.shown, std::vector<std::string>{"T:ui_failed"});
    EXPECT_FALSE(std::filesystem::exists(profile.path() / "Documents"));
}

using TranslateWebTest = test::WebPageFixture;

// The value of `key` in the query of `address`, or none.
std::optional<std::string> queryValue(const std::string& address, const char* key) {
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED_QUERY, nullptr);
    if (uri == nullptr || g_uri_get_query(uri) == nullptr) {
        return std::nullopt;
    }
    GHashTable* params =
        g_uri_parse_params(g_uri_get_query(uri), -1, "&", G_URI_PARAMS_NONE, nullptr);
    g_uri_unref(uri);
    if (params == nullptr) {
        return std::nullopt;
    }
    auto* value = static_cast<const char*>(g_hash_table_lookup(params, key));
    std::optional<std::string> result;
    if (value != nullptr) {
        result = value;
    }
    g_hash_table_unref(params);
    return result;
}

TEST_F(TranslateWebTest, OpensTheTranslationOfTheWholePageAddress) {
    const struct {
        const char* language;
        const char* target;
    } cases[] = {{"en-GB", "en"}, {"ja", "ja"}, {"zh-TW", "zh-CN"}};
    dialogs.answer = DialogAnswer{.button = DialogButton::filled};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        state.setEnvironment(HomeEnvironment{.t = &WebPageFixture::t, .language = c.language});
        open("/titled.html?q=a%26b&x=?#part");
        std::string page = state.tab().url;
        ASSERT_EQ(page, site.url("/titled.html?q=a%26b&x=?#part"));

        runTask(translate(state, dialogs));
        const std::string& opened = state.tab().url;
        EXPECT_TRUE(opened.starts_with("https://" QUILLFERN_TRANSLATE_HOST "/translate?"))
            << opened;
        EXPECT_EQ(queryValue(opened, "sl"), "auto");
        EXPECT_EQ(queryValue(opened, "tl"), c.target);
        EXPECT_EQ(queryValue(opened, "u"), page);
        EXPECT_EQ(dialogs.asked.back().body, translationConfirmation(c.language));
    }
}

}  // namespace
}  // namespace quillfern
