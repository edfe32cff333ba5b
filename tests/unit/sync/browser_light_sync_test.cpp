/*
 * Tests the light sync engine's bookkeeping without a network: new bookmark ids, filling in
 * missing bookmark members, completing a list against a checked copy, loading and resetting stored
 * sync keys, the enable switches and preference change stamps. The fixture gives each engine
 * in-memory stores, a manual clock at 1718000000000 and a counting random source. Its persist hook
 * counts calls and snapshots the bookmark list, so tests see whether and what the engine stored.
 * Coroutine tasks run to the end through runTask, and asynchronous store writes are awaited with
 * iterateUntil.
 */
#include "sync/browser_light_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>

#include "support/counting_random_source.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "sync/bookmark_completion.h"

using namespace quillfern;
using quillfern::test::runTask;

namespace {

class BrowserLightSyncTest : public ::testing::Test {
  protected:
    // The engine is given the fixture's bookmark list, and the persist hook copies that same list.
    // So persistedBookmarks shows the list as it stood when the engine persisted. The two
    // preference hooks are left empty.
    BrowserLightSync makeSync() {
        return BrowserLightSync(account, bookmarks,
                                BrowserLightSyncHooks{.persist = [this]() -> Task<void> {
                                                          ++persists;
                                                          persistedBookmarks = bookmarks;
                                                          co_return;
                                                      },
                                                      .readPreference = {},
                                                      .applyPreference = {}},
                                store, clock, random);
    }

    test::MemoryPreferenceStore store;
    test::MemorySecureStore secureStore;
    BrowserAccountService account{secureStore};
    // A fixed start time; normalising and loading stamp it as the string 1718000000000.
    test::ManualClock clock{1'718'000'000'000};
    test::CountingRandomSource random;
    EntryList bookmarks;
    int persists = 0;
    EntryList persistedBookmarks;
};

// Checks only the length and the alphabet; the version and variant positions are checked
// separately.
const std::regex idPattern("^[a-f0-9-]{36}$");

}  // namespace

TEST(NewId, IsAVersion4IdentifierInLowerCaseGroups) {
    // All-ones and all-zeros bytes show that version and variant bits are forced both ways.
    struct Fixed : RandomSource {
        std::byte value;
        // Fills every requested byte with one value.
        void fill(std::span<std::byte> bytes) override {
            std::fill(bytes.begin(), bytes.end(), value);
        }
    };
    Fixed ones;
    ones.value = std::byte{0xFF};
    EXPECT_EQ(newBookmarkId(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    Fixed zeros;
    zeros.value = std::byte{0x00};
    EXPECT_EQ(newBookmarkId(zeros), "00000000-0000-4000-8000-000000000000");

    test::CountingRandomSource counting(0xA0);
    // The bytes run from a0 to af. Byte 6, a6, keeps its low nibble under version 4 and becomes
    // 46. Byte 8, a8, already has the variant bits 10, so it stays.
    EXPECT_EQ(newBookmarkId(counting), "a0a1a2a3-a4a5-46a7-a8a9-aaabacadaeaf");
    for (int i = 0; i < 100; ++i) {
        std::string id = newBookmarkId(counting);
        EXPECT_TRUE(std::regex_match(id, idPattern)) << id;
        EXPECT_EQ(id[14], '4');
        // Position 19 holds the variant digit, whose top bits 10 allow only 8, 9, a or b.
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    }
}

TEST_F(BrowserLightSyncTest, NormalizeFillsOnlyMissingMembersInOrder) {
    bookmarks = {
        Entry{{"title", "A"}, {"url", "https://a/"}},
        Entry{{"title", "B"}, {"url", "https://b/"}},
        Entry{{"title", "C"}, {"url", "https://c/"}, {"created_at", "5"}, {"folder_id", "f"}},
        Entry{{"bookmark_id", ""}, {"sort_order", "9"}, {"updated_at", "7"}, {"deleted", "true"}},
    };
    auto sync = makeSync();
    // Normalising fills members in place on the list the engine shares with the fixture.
    sync.normalizeBookmarks();

    const std::string now = "1718000000000";
    // Six members are appended after title and url, in the fixed order checked below.
    ASSERT_EQ(bookmarks[0].members().size(), 8u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : bookmarks[0].members()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"title", "url", "bookmark_id", "folder_id", "sort_order",
                                        "created_at", "updated_at", "deleted"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(std::regex_match(bookmarks[i].value("bookmark_id"), idPattern));
        EXPECT_EQ(bookmarks[i].value("folder_id"), "");
        // sort_order comes from the entry's position in the list.
        EXPECT_EQ(bookmarks[i].value("sort_order"), std::to_string(i));
        EXPECT_EQ(bookmarks[i].value("created_at"), now);
        EXPECT_EQ(bookmarks[i].value("updated_at"), now);
        EXPECT_EQ(bookmarks[i].value("deleted"), "false");
    }
    EXPECT_NE(bookmarks[0].value("bookmark_id"), bookmarks[1].value("bookmark_id"));
    EXPECT_EQ(bookmarks[2].value("sort_order"), "2");
    EXPECT_EQ(bookmarks[2].value("folder_id"), "f");
    EXPECT_EQ(bookmarks[2].value("created_at"), "5");
    // A missing updated_at takes created_at, here the stored 5 rather than the clock.
    EXPECT_EQ(bookmarks[2].value("updated_at"), "5");
    // Present members stay, even empty ones.
    EXPECT_EQ(bookmarks[3].value("bookmark_id"), "");
    EXPECT_EQ(bookmarks[3].value("sort_order"), "9");
    // created_at was absent, so it gets the clock, while the present updated_at of 7 stays.
    EXPECT_EQ(bookmarks[3].value("created_at"), now);
    EXPECT_EQ(bookmarks[3].value("updated_at"), "7");
    EXPECT_EQ(bookmarks[3].value("deleted"), "true");
    EXPECT_EQ(persists, 0) << "normalising stores nothing";
}

TEST(BookmarkCompletion, TellsEntriesThatHaveEverySyncMember) {
    // url is not a required member: this entry has none and still passes.
    const Entry complete{{"title", "A"},      {"bookmark_id", ""}, {"folder_id", ""},
                         {"sort_order", "0"}, {"created_at", "1"}, {"updated_at", "1"},
                         {"deleted", "false"}};
    EXPECT_TRUE(hasEverySyncMember(complete));
    // Carries delete, not deleted, so one required member is missing.
    Entry withoutDeleted{{"bookmark_id", "x"}, {"folder_id", ""},   {"sort_order", "0"},
                         {"created_at", "1"},  {"updated_at", "1"}, {"delete", "false"}};
    EXPECT_FALSE(hasEverySyncMember(withoutDeleted));
    EXPECT_FALSE(hasEverySyncMember(Entry{}));
    EXPECT_FALSE(hasEverySyncMember(Entry{{"title", "A"}, {"url", "u"}}));
}

// A restore hands over a copy of the list it checked off the main loop; whatever changed since,
// completing the list with it gives what completing every entry gives.
TEST(BookmarkCompletion, ACompleteCopyChangesNothingOfTheOutcome) {
    EntryList checked;
    for (int i = 0; i < 4; ++i) {
        checked.push_back(Entry{{"title", std::to_string(i)}});
    }
    test::CountingRandomSource first;
    // checked becomes complete with time 5; the copy stands for what a restore checked earlier.
    completeBookmarks(checked, 5, first);
    auto copy = std::make_shared<const EntryList>(checked);

    // Entry 1 is renamed in place, entry 2 is replaced by one with only a title, and a fifth entry
    // is appended.
    EntryList changed = checked;
    changed[1].set("title", "renamed");
    changed[2] = Entry{{"title", "new, in place of one"}};
    changed.push_back(Entry{{"title", "new at the end"}});
    EntryList withCopy = changed;
    EntryList withoutCopy = changed;
    // Equal seeds give both runs the same ids, so the two lists can be compared whole.
    test::CountingRandomSource withCopyRandom(0x40);
    test::CountingRandomSource withoutCopyRandom(0x40);
    completeBookmarks(withCopy, 9, withCopyRandom, copy.get());
    completeBookmarks(withoutCopy, 9, withoutCopyRandom);
    EXPECT_EQ(withCopy, withoutCopy);
    // The replaced entry and the appended one get their positions and the new time 9, although the
    // copy holds a complete entry at position 2.
    EXPECT_EQ(withCopy[2].value("sort_order"), "2");
    EXPECT_EQ(withCopy[4].value("sort_order"), "4");
    EXPECT_EQ(withCopy[2].value("created_at"), "9");
    EXPECT_TRUE(std::all_of(withCopy.begin(), withCopy.end(), hasEverySyncMember));
}

TEST_F(BrowserLightSyncTest, LoadOnAFreshInstallationStartsOffAndStoresCompletedBookmarks) {
    bookmarks = {Entry{{"title", "A"}, {"url", "https://a/"}}};
    auto sync = makeSync();
    runTask(sync.load());
    // With nothing stored, the switches are off and every counter and stamp starts at zero.
    EXPECT_FALSE(sync.bookmarksEnabled());
    EXPECT_FALSE(sync.preferencesEnabled());
    EXPECT_EQ(sync.cursor(), 0);
    EXPECT_EQ(sync.lastSyncAt(), 0);
    // Stamps are kept for ad block, search engine and theme only.
    EXPECT_EQ(sync.preferenceChangedAt(),
              (std::map<std::string, std::int64_t, std::less<>>{
                  {"ad_block", 0}, {"search_engine", 0}, {"theme", 0}}));
    // Load completes the bookmarks, giving this one an id, and persists once.
    EXPECT_EQ(persists, 1);
    EXPECT_EQ(persistedBookmarks, bookmarks);
    EXPECT_TRUE(bookmarks[0].has("bookmark_id"));
}

TEST_F(BrowserLightSyncTest, LoadReadsEveryStoredKey) {
    store.put("sync_bookmarks_enabled", true);
    store.put("sync_preferences_enabled", false);
    store.put("sync_cursor", std::int64_t{42});
    store.put("sync_bookmarks_pushed_at", std::int64_t{100});
    store.put("sync_preferences_pushed_at", std::int64_t{200});
    store.put("sync_last_at", std::int64_t{300});
    store.put("sync_preference_theme", std::int64_t{7});
    store.put("sync_preference_ad_block", std::int64_t{9});
    auto sync = makeSync();
    runTask(sync.load());
    EXPECT_TRUE(sync.bookmarksEnabled());
    EXPECT_FALSE(sync.preferencesEnabled());
    EXPECT_EQ(sync.cursor(), 42);
    EXPECT_EQ(sync.bookmarksPushedAt(), 100);
    EXPECT_EQ(sync.preferencesPushedAt(), 200);
    EXPECT_EQ(sync.lastSyncAt(), 300);
    // search_engine was not stored, so it reads as zero.
    EXPECT_EQ(sync.preferenceChangedAt(),
              (std::map<std::string, std::int64_t, std::less<>>{
                  {"ad_block", 9}, {"search_engine", 0}, {"theme", 7}}));
}

TEST_F(BrowserLightSyncTest, AKeyOfAnotherTypeFailsLoad) {
    for (const char* key : {"sync_bookmarks_enabled", "sync_cursor", "sync_preference_theme"}) {
        store.clear();
        // A string where a bool or an integer is expected.
        store.put(key, std::string("1"));
        auto sync = makeSync();
        EXPECT_THROW(runTask(sync.load()), PreferenceTypeError) << key;
    }
    // None of the failed loads reached the persist hook.
    EXPECT_EQ(persists, 0);
}

TEST_F(BrowserLightSyncTest, ResetAfterLogoutStoresFalseAndZeroForEveryKey) {
    store.put("sync_bookmarks_enabled", true);
    store.put("sync_cursor", std::int64_t{42});
    store.put("sync_preference_theme", std::int64_t{7});
    auto sync = makeSync();
    runTask(sync.load());
    // Cleared after the load, so only the reset's writes remain to count.
    store.clear();
    runTask(sync.resetAfterLogout());
    ASSERT_EQ(store.transactions().size(), 1u);
    // One transaction with nine writes: the two switches and seven numbers.
    EXPECT_EQ(store.transactions()[0].size(), 9u);
    EXPECT_EQ(store.getBool("sync_bookmarks_enabled"), false);
    EXPECT_EQ(store.getBool("sync_preferences_enabled"), false);
    for (const char* key :
         {"sync_cursor", "sync_bookmarks_pushed_at", "sync_preferences_pushed_at", "sync_last_at",
          "sync_preference_theme", "sync_preference_search_engine", "sync_preference_ad_block"}) {
        EXPECT_EQ(store.getInt(key), 0) << key;
    }
    // Reset empties the stamp map, where load filled it with zeros.
    EXPECT_TRUE(sync.preferenceChangedAt().empty());
}

TEST_F(BrowserLightSyncTest, SwitchesMoveOnlyWithASession) {
    store.put("sync_cursor", std::int64_t{42});
    auto sync = makeSync();
    runTask(sync.load());
    // The account is built on an empty secure store. Without a session the switch does not move,
    // the cursor keeps its stored 42 and nothing is written.
    runTask(sync.enableBookmarks(true));
    EXPECT_FALSE(sync.bookmarksEnabled());
    EXPECT_EQ(sync.cursor(), 42);
    EXPECT_TRUE(store.transactions().empty());
}

TEST_F(BrowserLightSyncTest, MarkingAPreferenceStampsAndStoresItEvenSignedOut) {
    auto sync = makeSync();
    runTask(sync.load());
    clock.set(1'718'000'123'456);
    sync.markPreferenceChanged("theme");
    // locale has no tracked stamp, so marking it changes nothing.
    sync.markPreferenceChanged("locale");
    EXPECT_EQ(sync.preferenceChangedAt().at("theme"), 1'718'000'123'456);
    EXPECT_FALSE(sync.preferenceChangedAt().contains("locale"));
    // The store write completes asynchronously; the wait lets it finish before the checks.
    ASSERT_TRUE(test::iterateUntil([&] { return store.writesCompleted(); }));
    EXPECT_EQ(store.getInt("sync_preference_theme"), 1'718'000'123'456);
    EXPECT_EQ(store.transactions().size(), 1u);
}
