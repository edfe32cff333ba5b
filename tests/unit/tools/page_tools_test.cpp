// The page tools against the window state, with a fake web view controller.

#include <gtest/gtest.h>

#include "support/run_task.h"
#include "tools/desktop_site_toggle.h"
#include "tools/find_in_page.h"
#include "tools/share_origin.h"
#include "tools/translate_page.h"
#include "tools_fixture.h"

namespace quillfern {
namespace {

using test::runTask;

using FindInPageTest = test::ToolsFixture;

// The field is empty each time, even after an earlier answer of "first"; the strings the test
// expects are the dialog keys prefixed with "T:".
TEST_F(FindInPageTest, AsksWithAnEmptyFieldEveryTime) {
    showPage("https://example.com/");
    dialogs.answer = DialogAnswer{.text = "first"};
    runTask(findInPage(state, dialogs));
    runTask(findInPage(state, dialogs));
    ASSERT_EQ(dialogs.asked.size(), 2U);
    for (const auto& request : dialogs.asked) {
        EXPECT_EQ(request.title, "T:ui_find_in_page");
        EXPECT_EQ(request.field, std::optional<std::string>(""));
        EXPECT_EQ(request.filledButton, "T:ui_ok");
        EXPECT_EQ(request.plainButton, "");
    }
}

// The typed text is passed on as it is, spaces included, while an empty text or a dismissed dialog
// (no answer) searches nothing.
TEST_F(FindInPageTest, SearchesTheTextAsTypedAndNothingElse) {
    const struct {
        const char* name;
        std::optional<DialogAnswer> answer;
        std::vector<std::string> searched;
    } cases[] = {
        {"a word", DialogAnswer{.text = "Fern"}, {"Fern"}},
        {"only spaces, untrimmed", DialogAnswer{.text = "  "}, {"  "}},
        {"empty text", DialogAnswer{.text = ""}, {}},
        {"dismissed", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Searches are cleared on each round so that the cases do not add up.
        controller->searches.clear();
        showPage("https://example.com/");
        dialogs.answer = c.answer;
        runTask(findInPage(state, dialogs));
        EXPECT_EQ(controller->searches, c.searched);
    }
}

// No page is shown here, so the window is on the start page; the dialog still opens once.
TEST_F(FindInPageTest, OnTheStartPageTheDialogOpensAndNothingIsSearched) {
    dialogs.answer = DialogAnswer{.text = "Fern"};
    runTask(findInPage(state, dialogs));
    EXPECT_EQ(dialogs.asked.size(), 1U);
    EXPECT_TRUE(controller->searches.empty());
}

// zh-TW maps to zh-CN and gets the simplified-Chinese confirmation; de and jp, which has no known
// prefix, fall back to English.
TEST(TranslationTest, TargetAndConfirmationFollowTheLanguagePrefix) {
    const struct {
        const char* language;
        const char* target;
        const char* confirmationStart;
    } cases[] = {
        {"en", "en", "This opens Google Translate"},
        {"zh-CN", "zh-CN", "将通过 Google 翻译"},
        {"zh-TW", "zh-CN", "将通过 Google 翻译"},
        {"ja", "ja", "Google 翻訳でこのページを開きます"},
        {"de", "en", "This opens Google Translate"},
        {"jp", "en", "This opens Google Translate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(translationTarget(c.language), c.target);
        EXPECT_TRUE(translationConfirmation(c.language).starts_with(c.confirmationStart));
    }
}

// Reserved characters such as : / ? & = # are escaped, a space becomes %20, and -_.!~*'() stay as
// they are; ü is sent as its UTF-8 bytes, and + and % are escaped too, so the whole address
// decodes back as the u value.
TEST(TranslationTest, ThePageAddressArrivesWholeAsTheValueOfU) {
    const struct {
        const char* url;
        const char* encoded;
    } cases[] = {
        {"https://a.example/p?x=1&y=2#top", "https%3A%2F%2Fa.example%2Fp%3Fx%3D1%26y%3D2%23top"},
        {"https://a.example/a b", "https%3A%2F%2Fa.example%2Fa%20b"},
        {"https://a.example/-_.!~*'()", "https%3A%2F%2Fa.example%2F-_.!~*'()"},
        {"https://a.example/ü+%", "https%3A%2F%2Fa.example%2F%C3%BC%2B%25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(translationAddress("ja", c.url),
                  std::string("https://" QUILLFERN_TRANSLATE_HOST "/translate?sl=auto&tl=ja&u=") +
                      c.encoded);
    }
}

using TranslateTest = test::ToolsFixture;

// The answer would confirm, so the empty request and load lists show that the tool stops before it
// asks.
TEST_F(TranslateTest, StartPageAndPrivateTabAskNothing) {
    dialogs.answer = DialogAnswer{.button = DialogButton::filled};
    runTask(translate(state, dialogs));
    showPage("https://example.com/", /*isPrivate=*/true);
    runTask(translate(state, dialogs));
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(controller->loadedUrls.empty());
}

TEST_F(TranslateTest, OpensTheTranslationOnlyWhenConfirmed) {
    showPage("https://example.com/a?b=c");
    // A dismissed dialog and the plain button each load nothing, though each still asks, which
    // brings the count to three below.
    for (auto answer : {std::optional<DialogAnswer>{},
                        std::optional(DialogAnswer{.button = DialogButton::plain})}) {
        dialogs.answer = answer;
        runTask(translate(state, dialogs));
    }
    EXPECT_TRUE(controller->loadedUrls.empty());

    // With zh-TW the body is the same as for "zh", and the target is zh-CN.
    state.setEnvironment(HomeEnvironment{.t = &ToolsFixture::t, .language = "zh-TW"});
    dialogs.answer = DialogAnswer{.button = DialogButton::filled};
    runTask(translate(state, dialogs));
    ASSERT_EQ(dialogs.asked.size(), 3U);
    const DialogRequest& request = dialogs.asked.back();
    EXPECT_EQ(request.title, "T:ui_translate_page");
    EXPECT_EQ(request.body, translationConfirmation("zh"));
    EXPECT_EQ(request.plainButton, "T:ui_cancel");
    EXPECT_EQ(request.filledButton, "T:ui_open");
    ASSERT_EQ(controller->loadedUrls.size(), 1U);
    EXPECT_TRUE(controller->loadedUrls[0].starts_with("https://" QUILLFERN_TRANSLATE_HOST
                                                      "/translate?sl=auto&tl=zh-CN&u="));
}

using DesktopSiteToggleTest = test::ToolsFixture;

// Each toggle flips the flag, sets the content mode that matches the new value (desktop first,
// then mobile) and reloads once.
TEST_F(DesktopSiteToggleTest, AsksThePageForTheOtherLayoutAndReloadsIt) {
    showPage("https://example.com/");
    runTask(toggleDesktopSite(state));
    EXPECT_TRUE(state.desktopSite);
    runTask(toggleDesktopSite(state));
    EXPECT_FALSE(state.desktopSite);
    EXPECT_EQ(controller->contentModes,
              (std::vector<ContentMode>{ContentMode::desktop, ContentMode::mobile}));
    EXPECT_EQ(controller->reloads, 2);
}

// On the start page the state still signals one redraw, but the controller gets no mode and no
// reload.
TEST_F(DesktopSiteToggleTest, OnTheStartPageOnlyTheFlagChanges) {
    int redraws = 0;
    state.changed.connect([&] { ++redraws; });
    runTask(toggleDesktopSite(state));
    EXPECT_TRUE(state.desktopSite);
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(controller->contentModes.empty());
    EXPECT_EQ(controller->reloads, 0);
}

// The rectangle is one pixel wide, with its corner at half the width and half the height; an odd
// width gives 349.5, so the value is not rounded.
TEST(ShareOriginTest, IsTheOnePixelAtTheCentre) {
    ShareRect rect = shareOrigin(1280, 800);
    EXPECT_EQ(rect.left, 640);
    EXPECT_EQ(rect.top, 400);
    EXPECT_EQ(rect.right, 641);
    EXPECT_EQ(rect.bottom, 401);
    EXPECT_EQ(shareOrigin(699, 401).left, 349.5);
}

}  // namespace
}  // namespace quillfern
