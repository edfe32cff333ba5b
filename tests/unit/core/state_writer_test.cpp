/*
 * Tests the order and content of the writes a window's state makes to an in-memory store. persist
 * takes the state when called and writes only the keys that changed since the last successful
 * write. Persists asked for while a write runs end in one write of the newest state, and an
 * earlier state never lands after a later one. After a failure the next write covers every key,
 * and destroying the window still completes the write it started.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "home_fixture.h"
#include "support/run_task.h"

using namespace quillfern;
using quillfern::test::runTask;

namespace {

// Enough bookmarks that writing them out takes several main-loop steps.
EntryList manyBookmarks() {
    // 3500 entries keep the first write running while a second persist is asked for or the window
    // is closed.
    EntryList bookmarks;
    for (int i = 0; i < 3500; ++i) {
        bookmarks.push_back(Entry{{"bookmark_id", std::to_string(i)}, {"url", "https://b/"}});
    }
    return bookmarks;
}

std::size_t storedCount(const test::MemoryPreferenceStore& store, std::string_view key) {
    // A missing key parses as null, whose size is 0; otherwise this is the number of elements in
    // the stored array.
    return nlohmann::json::parse(store.getString(key).value_or("null")).size();
}

using StateWriterTest = test::HomeFixture;

}  // namespace

TEST_F(StateWriterTest, AnEarlierStateNeverLandsOverALaterOne) {
    state.update([&] { state.bookmarks = manyBookmarks(); });
    Task<void> first = state.persist();
    state.update([&] {
        state.bookmarks.clear();
        state.searchEngine = "Bing";
    });
    Task<void> second = state.persist();
    // Finishing the later task first must not let the earlier write land over it afterwards.
    runTask(std::move(second));
    runTask(std::move(first));
    // Two transactions, and the stored values are those of the second state.
    EXPECT_EQ(store.transactions().size(), 2u);
    EXPECT_EQ(store.getString("bookmarks"), "[]");
    EXPECT_EQ(store.getString("search_engine"), "Bing");
}

TEST(StateWriterClose, ClosingTheWindowRightAfterAChangeStillStoresIt) {
    test::MemoryPreferenceStore store;
    auto window = std::make_unique<test::TestWindow>(store);
    window->takeOverStore();
    window->state.update([&] { window->state.bookmarks = manyBookmarks(); });
    window->state.newTab();
    // The window is destroyed right after the change, and iterateUntil runs the loop until the
    // store reports its writes done.
    window.reset();
    ASSERT_TRUE(test::iterateUntil([&] { return store.writesCompleted(); }));
    // Both tabs and all 3500 bookmarks reach the store although the window is gone.
    EXPECT_EQ(storedCount(store, "tabs"), 2u);
    EXPECT_EQ(storedCount(store, "bookmarks"), 3500u);
}

TEST_F(StateWriterTest, PersistsAskedForDuringAWriteEndInOneWriteOfTheNewestState) {
    Task<void> first = state.persist();
    std::vector<Task<void>> during;
    // Three changes, each with a persist, while the first write runs; the last engine differs from
    // the one the first write stored.
    for (const char* engine : {"Bing", "Google", "Bing"}) {
        state.update([&] { state.searchEngine = engine; });
        during.push_back(state.persist());
    }
    runTask(std::move(first));
    for (Task<void>& persisting : during) {
        runTask(std::move(persisting));
    }
    // The three persists asked for during the first write end in one transaction that holds only
    // "search_engine", with the last value.
    ASSERT_EQ(store.transactions().size(), 2u);
    EXPECT_EQ(store.transactions()[1], std::vector<std::string>{"search_engine"});
    EXPECT_EQ(store.getString("search_engine"), "Bing");
}

TEST_F(StateWriterTest, OnlyKeysThatChangedAreWrittenAndAFailureWritesAllAgain) {
    state.update([&] { state.bookmarks = manyBookmarks(); });
    runTask(state.persist());
    using Keys = std::vector<std::string>;
    // The first write covers all six keys.
    EXPECT_EQ(store.transactions().back(),
              (Keys{"tabs", "bookmarks", "history", "downloads", "search_engine", "ad_block"}));

    state.update([&] {
        state.tab().url = "https://h/";
        state.history.push_back(Entry{{"url", "https://h/"}});
    });
    runTask(state.persist());
    // Only the changed tab url and the history are written.
    EXPECT_EQ(store.transactions().back(), (Keys{"tabs", "history"}));

    const auto before = store.transactions().size();
    runTask(state.persist());
    EXPECT_EQ(store.transactions().size(), before) << "nothing changed, nothing written";

    // A failed write leaves the store's content unknown: the next one writes every key.
    store.failWrites(true);
    state.update([&] { state.adBlock = false; });
    // The failed write throws to the caller of persist.
    EXPECT_THROW(runTask(state.persist()), PreferenceWriteError);
    store.failWrites(false);
    runTask(state.persist());
    // All six keys again, including the unchanged 3500 bookmarks.
    EXPECT_EQ(store.transactions().back().size(), 6u);
    EXPECT_EQ(storedCount(store, "bookmarks"), 3500u);
    EXPECT_EQ(store.getBool("ad_block"), false);
}

TEST_F(StateWriterTest, ABookmarkChangedInPlaceGoesToTheNextWriteNotTheRunningOne) {
    auto firstStoredUrl = [&] {
        return nlohmann::json::parse(store.getString("bookmarks").value_or("[{}]"))[0].value("url",
                                                                                             "");
    };
    state.update([&] { state.bookmarks = manyBookmarks(); });
    Task<void> running = state.persist();
    // Same length, same place in memory: only the content tells the lists apart.
    state.update([&] { state.bookmarks.front().set("url", "https://c/"); });
    runTask(std::move(running));
    EXPECT_EQ(firstStoredUrl(), "https://b/") << "the running write keeps its own moment";
    runTask(state.persist());
    EXPECT_EQ(firstStoredUrl(), "https://c/");
    // The next write finds the bookmark different from what was written and stores only
    // "bookmarks".
    EXPECT_EQ(store.transactions().back(), std::vector<std::string>{"bookmarks"});
}
