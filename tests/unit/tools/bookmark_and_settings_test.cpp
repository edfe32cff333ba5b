// Bookmarking the current page and the settings page's changes, over a started window state.

#include <gtest/gtest.h>

#include <regex>

#include "model/entry.h"
#include "support/run_task.h"
#include "tools/bookmark_page.h"
#include "tools/list_row_text.h"
#include "tools/settings_changes.h"
#include "tools_fixture.h"

namespace quillfern {
namespace {

// Each test starts only after the stored state has been read back in, and with the preference
// writes of that restore cleared, so any write or mark a test checks comes from its own steps.
class StartedStateTest : public test::ToolsFixture {
  protected:
    void SetUp() override {
        // The bridge starts once the stored state is in; only then does storing begin.
        bool restored = false;
        state.start({.startOpenUrlBridge = [&] { restored = true; }});
        // iterateUntil keeps running the loop until the bridge callback has fired; the ASSERT in
        // SetUp stops the test if it never does.
        ASSERT_TRUE(test::iterateUntil([&] { return restored; }));
        // Without this clear, the restore's own writes would show up in stored() and would break
        // the check that no transaction happened at all.
        preferences.clear();
        // marked() compares stamps with exactly this time, so a stamp left from before SetUp never
        // counts as a change made by the test.
        clock.set(kChangeTime);
    }

    static constexpr std::int64_t kChangeTime = 1'800'000'000'000;

    // Whether a write of `key` has started since SetUp.
    // Whether a write of `key` went to the store, once the writes started so far have ended.
    bool stored(const std::string& key) {
        test::runTask(state.persist());
        // Each transaction holds the keys written together, so a key written alongside others
        // still counts.
        for (const auto& transaction : preferences.transactions()) {
            if (std::ranges::find(transaction, key) != transaction.end()) {
                return true;
            }
        }
        return false;
    }
    // Whether the preference was time-stamped as changed during the test.
    bool marked(const std::string& name) const {
        // The name must have a stamp, and the stamp must equal kChangeTime; a stamp with any other
        // time reads as unmarked.
        const auto& stamps = state.sync->preferenceChangedAt();
        auto stamp = stamps.find(name);
        return stamp != stamps.end() && stamp->second == kChangeTime;
    }
};

using BookmarkTest = StartedStateTest;

// The clock is moved after SetUp, so both time members must read 1700000000123 and not
// kChangeTime; the key list is compared in order, which fixes the order of the members and not
// just which ones exist.
TEST_F(BookmarkTest, AddsTheEightMembersAtTheFrontAndStoresThem) {
    state.bookmarks.push_back(Entry{{"title", "Old"}, {"url", "https://old.example/"}});
    showPage("https://example.com/");
    clock.set(1'700'000'000'123);
    bookmark(state, clock, random);

    ASSERT_EQ(state.bookmarks.size(), 2U);
    const Entry& added = state.bookmarks.front();
    std::vector<std::string> keys;
    for (const auto& [key, value] : added.members()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"bookmark_id", "title", "url", "folder_id", "sort_order",
                                        "created_at", "updated_at", "deleted"}));
    // This is the version-4 UUID layout: the third group starts with 4, and the fourth starts with
    // 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(
        added.value("bookmark_id"),
        std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(added.value("title"), "Title of https://example.com/");
    EXPECT_EQ(added.value("url"), "https://example.com/");
    EXPECT_EQ(added.value("folder_id"), "");
    EXPECT_EQ(added.value("sort_order"), "0");
    EXPECT_EQ(added.value("created_at"), "1700000000123");
    EXPECT_EQ(added.value("updated_at"), "1700000000123");
    EXPECT_EQ(added.value("deleted"), "false");
    EXPECT_TRUE(stored("bookmarks"));
}

// With no page shown the window is on the start page, so nothing is added; the second bookmark of
// the same address is a live duplicate, and the private tab is refused even for a new address.
TEST_F(BookmarkTest, RefusesStartPagePrivateTabAndALiveDuplicate) {
    bookmark(state, clock, random);
    EXPECT_TRUE(state.bookmarks.empty());

    showPage("https://example.com/");
    bookmark(state, clock, random);
    bookmark(state, clock, random);
    EXPECT_EQ(state.bookmarks.size(), 1U);

    showPage("https://private.example/", /*isPrivate=*/true);
    bookmark(state, clock, random);
    EXPECT_EQ(state.bookmarks.size(), 1U);
}

// A deleted entry with the same address does not block a new bookmark, which gets a fresh id at
// the front; the mark itself is kept unchanged at the back, and liveBookmarks leaves it out.
TEST_F(BookmarkTest, ADeletionMarkDoesNotCountAndStays) {
    Entry mark{{"bookmark_id", "gone"}, {"url", "https://example.com/"}, {"deleted", "true"}};
    state.bookmarks.push_back(mark);
    showPage("https://example.com/");
    bookmark(state, clock, random);
    ASSERT_EQ(state.bookmarks.size(), 2U);
    EXPECT_NE(state.bookmarks.front().value("bookmark_id"), "gone");
    EXPECT_EQ(state.bookmarks.back(), mark);
    EXPECT_EQ(liveBookmarks(state.bookmarks), EntryList{state.bookmarks.front()});
}

using SettingsChangesTest = StartedStateTest;

// Ad block starts on and the engine starts as Google, as the next test shows, so both choices here
// are real changes; theme stays unmarked.
TEST_F(SettingsChangesTest, AdBlockAndSearchEngineAreSetMarkedAndStored) {
    chooseAdBlock(state, false);
    EXPECT_FALSE(state.adBlock);
    EXPECT_TRUE(marked("ad_block"));
    EXPECT_TRUE(stored("ad_block"));

    chooseSearchEngine(state, "Bing");
    EXPECT_EQ(state.searchEngine, "Bing");
    EXPECT_TRUE(marked("search_engine"));
    EXPECT_TRUE(stored("search_engine"));
    EXPECT_FALSE(marked("theme"));
}

TEST_F(SettingsChangesTest, ChoosingTheCurrentValueChangesNothing) {
    chooseAdBlock(state, true);
    chooseSearchEngine(state, "Google");
    EXPECT_FALSE(marked("ad_block"));
    EXPECT_FALSE(marked("search_engine"));
    // An empty transaction list proves that nothing was written at all, not only that nothing was
    // marked.
    EXPECT_TRUE(preferences.transactions().empty());
}

TEST_F(SettingsChangesTest, ThemeGoesToTheRootAndIsMarkedLanguageIsNot) {
    std::vector<ThemeMode> modes;
    std::vector<std::string> languages;
    state.setEnvironment(HomeEnvironment{
        .t = &ToolsFixture::t,
        .language = "en",
        .themeMode = ThemeMode::system,
        .setMode = [&](ThemeMode mode) { modes.push_back(mode); },
        .setLocale = [&](std::string language) { languages.push_back(std::move(language)); }});

    // Choosing the mode the environment already has does not call setMode.
    chooseThemeMode(state, ThemeMode::system);
    EXPECT_TRUE(modes.empty());
    chooseThemeMode(state, ThemeMode::dark);
    EXPECT_EQ(modes, std::vector<ThemeMode>{ThemeMode::dark});
    EXPECT_TRUE(marked("theme"));

    // The language reaches setLocale only when it changes, and it is not a synced preference, so
    // it stamps nothing.
    chooseLanguage(state, "en");
    chooseLanguage(state, "ja");
    EXPECT_EQ(languages, std::vector<std::string>{"ja"});
    EXPECT_FALSE(marked("search_engine"));
    EXPECT_FALSE(marked("ad_block"));
}

// An empty title stays empty instead of falling back to the name, and with neither url nor path
// the subtitle is empty.
TEST(ListRowTextTest, FallsBackFromTitleToNameAndFromUrlToPath) {
    const struct {
        Entry entry;
        const char* title;
        const char* subtitle;
    } cases[] = {
        {Entry{{"title", "Page"}, {"url", "https://a/"}}, "Page", "https://a/"},
        {Entry{{"name", "f.zip"}, {"url", "https://a/f.zip"}, {"path", "/d/f.zip"}}, "f.zip",
         "https://a/f.zip"},
        {Entry{{"name", "f.zip"}, {"path", "/d/f.zip"}}, "f.zip", "/d/f.zip"},
        {Entry{{"title", ""}, {"name", "n"}}, "", ""},
        {Entry{}, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listRowTitle(c.entry), c.title);
        EXPECT_EQ(listRowSubtitle(c.entry), c.subtitle);
    }
}

}  // namespace
}  // namespace quillfern
