#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "home_fixture.h"
#include "platform/sqlite_preference_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

using namespace quillfern;
using quillfern::test::runTask;

namespace {

Entry historyEntry(int i) {
    return Entry{{"title", "Page " + std::to_string(i)},
                 {"url", "https://h.example/" + std::to_string(i)}};
}

Entry downloadEntry(int i) {
    std::string name = "file" + std::to_string(i) + ".pdf";
    return Entry{
        {"name", name}, {"path", "/home/u/Documents/" + name}, {"url", "https://d/" + name}};
}

std::vector<std::int64_t> tabIds(const BrowserHomeState& s) {
    std::vector<std::int64_t> ids;
    for (const BrowserTab& tab : s.tabList().tabs()) {
        ids.push_back(tab.id);
    }
    return ids;
}

// Transactions, timing and write failures, observed through the in-memory store.
using StatePersistenceTest = test::HomeFixture;

// Round trips through the real store: a window writes, the file is closed and opened again,
// and a new window restores from it.
class StoredStateTest : public ::testing::Test {
  protected:
    StoredStateTest() : store(open()), window(std::make_unique<test::TestWindow>(*store)) {
        window->takeOverStore();
    }

    std::unique_ptr<SqlitePreferenceStore> open() {
        return SqlitePreferenceStore::open(dir.path() / fileName);
    }

    // Continues with a new, empty store file.
    void startOver(std::string name) {
        window.reset();
        store.reset();
        fileName = std::move(name);
        store = open();
        window = std::make_unique<test::TestWindow>(*store);
        window->takeOverStore();
    }

    void put(std::vector<PreferenceWrite> writes) { runTask(store->setAll(std::move(writes))); }

    // Closes window and store (which waits for every started write) and opens both again.
    BrowserHomeState& restart() {
        window.reset();
        store.reset();
        store = open();
        window = std::make_unique<test::TestWindow>(*store);
        runTask(window->state.restore());
        return window->state;
    }

    test::TempDir dir;
    std::string fileName = "prefs.sqlite3";
    std::unique_ptr<SqlitePreferenceStore> store;
    std::unique_ptr<test::TestWindow> window;
};

}  // namespace

TEST_F(StatePersistenceTest, StoresSixKeysInOneTransactionInTheirExactForm) {
    state.update([&] {
        state.tab().url = "https://a.example/";
        state.tab().title = "A \"quoted\" title";
        state.bookmarks.push_back(Entry{{"bookmark_id", "x"}, {"title", "T"}, {"url", "u"}});
    });
    state.newTab(true);  // starts a persist
    runTask(state.persist());

    ASSERT_EQ(store.transactions().size(), 1u) << "the second persist finds nothing changed";
    EXPECT_EQ(store.transactions()[0],
              (std::vector<std::string>{"tabs", "bookmarks", "history", "downloads",
                                        "search_engine", "ad_block"}));
    EXPECT_EQ(store.getString("tabs"),
              R"([{"id":1,"url":"https://a.example/","title":"A \"quoted\" title"}])");
    EXPECT_EQ(store.getString("bookmarks"), R"([{"bookmark_id":"x","title":"T","url":"u"}])");
    EXPECT_EQ(store.getString("history"), "[]");
    EXPECT_EQ(store.getString("downloads"), "[]");
    EXPECT_EQ(store.getString("search_engine"), "Google");
    EXPECT_EQ(store.getBool("ad_block"), true);
}

TEST_F(StoredStateTest, ARestartRestoresTabsListsAndSettingsWithinTheirCaps) {
    BrowserHomeState& state = window->state;
    state.update([&] {
        state.tab().url = "https://a.example/";
        state.tab().title = "A";
        state.bookmarks = {Entry{{"bookmark_id", "b1"}, {"url", "u1"}, {"deleted", "true"}},
                           Entry{{"bookmark_id", "b2"}, {"url", "u2"}, {"deleted", "false"}}};
        for (int i = 0; i < 301; ++i) {
            state.history.push_back(historyEntry(i));
        }
        for (int i = 0; i < 101; ++i) {
            state.downloads.push_back(downloadEntry(i));
        }
        state.searchEngine = "Bing";
        state.adBlock = false;
    });
    state.newTab();
    state.newTab(true);
    state.newTab();  // ids 1, 2, (3 private), 4; 4 is current
    runTask(state.persist());
    EXPECT_EQ(state.history.size(), 301u) << "memory is not cut";
    const EntryList bookmarks = state.bookmarks;
    const EntryList history(state.history.begin(), state.history.begin() + 300);
    const EntryList downloads(state.downloads.begin(), state.downloads.begin() + 100);

    const BrowserHomeState& restored = restart();
    EXPECT_EQ(tabIds(restored), (std::vector<std::int64_t>{1, 2, 4}));
    EXPECT_EQ(restored.tab().id, 1) << "the leftmost tab becomes current";
    EXPECT_EQ(restored.tab().title, "A");
    EXPECT_EQ(restored.address.text(), "https://a.example/");
    EXPECT_EQ(restored.tabList().nextTabId(), 5);
    EXPECT_EQ(restored.bookmarks, bookmarks) << "deletion marks included";
    EXPECT_EQ(restored.history, history);
    EXPECT_EQ(restored.downloads, downloads);
    EXPECT_EQ(restored.searchEngine, "Bing");
    EXPECT_FALSE(restored.adBlock);
    EXPECT_EQ(window->changes, 1) << "restored in one step";
}

TEST_F(StoredStateTest, OnlyPrivateTabsStoreAnEmptyListAndRestartBlank) {
    window->state.newTab(true);
    window->state.closeTab(1);
    runTask(window->state.persist());
    EXPECT_EQ(store->getString("tabs"), "[]");
    EXPECT_EQ(restart().tabList().tabs(), (std::vector<BrowserTab>{BrowserTab{.id = 1}}));
}

TEST_F(StatePersistenceTest, TheStoredValuesAreThoseOfTheMomentPersistIsCalled) {
    Task<void> persisting = state.persist();
    state.update([&] { state.searchEngine = "Bing"; });
    runTask(std::move(persisting));
    EXPECT_EQ(store.getString("search_engine"), "Google");
}

TEST_F(StatePersistenceTest, TextThatIsNotValidUtf8IsStoredAsReplacementCharacters) {
    state.update([&] { state.tab().title = "bad \xFF byte"; });
    runTask(state.persist());
    auto tabs = nlohmann::json::parse(*store.getString("tabs"));
    EXPECT_EQ(tabs[0]["title"], "bad \xEF\xBF\xBD byte");
}

TEST_F(StatePersistenceTest, AFailedWriteFailsPersistAndAStartedPersistDropsIt) {
    store.failWrites(true);
    EXPECT_THROW(runTask(state.persist()), PreferenceWriteError);
    state.newTab();  // starts a persist that fails in the background
    EXPECT_THROW(runTask(state.persist()), PreferenceWriteError);
    EXPECT_FALSE(store.contains("tabs"));
    EXPECT_EQ(state.tabList().tabs().size(), 2u);
}

namespace {

// What the store holds before a restart, and what the restarted window shows.
struct RestoreCase {
    std::string name;
    std::map<std::string, PreferenceValue> stored;
    std::vector<std::int64_t> tabIds;
    std::int64_t nextTabId;
    std::size_t bookmarks, history, downloads;
    std::string searchEngine;
    bool adBlock;
};

const std::string oneBookmark = R"([{"title":"T","url":"https://t/"}])";
const std::string twoHistory = R"([{"title":"1","url":"u1"},{"title":"2","url":"u2"}])";
const std::string oneDownload = R"([{"name":"n","path":"/p/n","url":"u"}])";

std::map<std::string, PreferenceValue> storedWithTabs(std::string tabs) {
    return {{"tabs", std::move(tabs)},
            {"bookmarks", oneBookmark},
            {"history", twoHistory},
            {"downloads", oneDownload},
            {"search_engine", std::string("Bing")},
            {"ad_block", false}};
}

}  // namespace

TEST_F(StoredStateTest, MalformedStoredDataEndsTheRestoreWhereItIsMet) {
    const std::string valid = R"([{"id":3,"url":"u3","title":"t3"},{"id":8}])";
    auto with = [&](std::string key, PreferenceValue value) {
        auto stored = storedWithTabs(valid);
        stored[key] = std::move(value);
        return stored;
    };
    const RestoreCase cases[] = {
        {"everything valid", storedWithTabs(valid), {3, 8}, 9, 1, 2, 1, "Bing", false},
        {"nothing stored", {}, {1}, 2, 0, 0, 0, "Google", true},
        {"tabs not JSON", with("tabs", std::string("[{")), {1}, 2, 0, 0, 0, "Google", true},
        {"downloads not an array",
         with("downloads", std::string("{}")),
         {1},
         2,
         0,
         0,
         0,
         "Google",
         true},
        {"history of another type", with("history", true), {1}, 2, 0, 0, 0, "Google", true},
        {"non-UTF-8 text",
         with("bookmarks", std::string("[{\"title\":\"\xFF\"}]")),
         {1},
         2,
         0,
         0,
         0,
         "Google",
         true},
        {"second tab not an object",
         storedWithTabs(R"([{"id":3},7,{"id":9}])"),
         {3},
         4,
         0,
         0,
         0,
         "Google",
         true},
        {"first tab without id",
         storedWithTabs(R"([{"url":"u"},{"id":9}])"),
         {1},
         2,
         0,
         0,
         0,
         "Google",
         true},
        {"id as text", storedWithTabs(R"([{"id":"3"}])"), {1}, 2, 0, 0, 0, "Google", true},
        {"url as number",
         storedWithTabs(R"([{"id":3},{"id":4,"url":5}])"),
         {3},
         4,
         0,
         0,
         0,
         "Google",
         true},
        {"duplicate id", storedWithTabs(R"([{"id":3},{"id":3}])"), {3}, 4, 0, 0, 0, "Google", true},
        {"fractional ids drop their fraction",
         storedWithTabs(R"([{"id":2.9},{"id":-1.5}])"),
         {2, -1},
         3,
         1,
         2,
         1,
         "Bing",
         false},
        {"id beyond 64 bits as double",
         storedWithTabs(R"([{"id":5},{"id":1e300}])"),
         {5},
         6,
         0,
         0,
         0,
         "Google",
         true},
        {"id beyond 64 bits as integer",
         storedWithTabs(R"([{"id":5},{"id":18446744073709551615}])"),
         {5},
         6,
         0,
         0,
         0,
         "Google",
         true},
        {"largest id leaves no next id",
         storedWithTabs(R"([{"id":9223372036854775807}])"),
         {1},
         2,
         0,
         0,
         0,
         "Google",
         true},
        {"lowest id",
         storedWithTabs(R"([{"id":-9223372036854775808}])"),
         {INT64_MIN},
         INT64_MIN + 1,
         1,
         2,
         1,
         "Bing",
         false},
        {"empty tab list keeps the blank tab",
         storedWithTabs("[]"),
         {1},
         2,
         1,
         2,
         1,
         "Bing",
         false},
        {"history entry with a number",
         with("history", std::string(R"([{"title":"1","url":"u1"},{"title":2}])")),
         {3, 8},
         9,
         1,
         1,
         0,
         "Google",
         true},
        {"bookmark that is no object",
         with("bookmarks", std::string("[null]")),
         {3, 8},
         9,
         0,
         0,
         0,
         "Google",
         true},
        {"search engine not a text",
         with("search_engine", std::int64_t{1}),
         {3, 8},
         9,
         1,
         2,
         1,
         "Google",
         true},
        {"ad block not a boolean",
         with("ad_block", std::string("false")),
         {3, 8},
         9,
         1,
         2,
         1,
         "Bing",
         true},
    };
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        startOver(c.name + ".sqlite3");
        std::vector<PreferenceWrite> writes;
        for (const auto& [key, value] : c.stored) {
            writes.push_back({key, value});
        }
        put(std::move(writes));
        const BrowserHomeState& s = restart();
        EXPECT_EQ(tabIds(s), c.tabIds);
        EXPECT_EQ(s.tab().id, c.tabIds.front());
        EXPECT_EQ(s.tabList().nextTabId(), c.nextTabId);
        EXPECT_EQ(s.bookmarks.size(), c.bookmarks);
        EXPECT_EQ(s.history.size(), c.history);
        EXPECT_EQ(s.downloads.size(), c.downloads);
        EXPECT_EQ(s.searchEngine, c.searchEngine);
        EXPECT_EQ(s.adBlock, c.adBlock);
    }
}

TEST_F(StoredStateTest, KeysOfANewerVersionStayUntouched) {
    put({{"future_setting", std::string("kept")}, {"future_count", std::int64_t{42}}});
    BrowserHomeState& restored = restart();
    restored.newTab();
    runTask(restored.persist());
    BrowserHomeState& again = restart();
    EXPECT_EQ(again.tabList().tabs().size(), 2u);
    EXPECT_EQ(store->getString("future_setting"), "kept");
    EXPECT_EQ(store->getInt("future_count"), 42);
}

TEST_F(StoredStateTest, AStoredTabWithoutUrlIsABlankTabWithThatId) {
    put({{"tabs", std::string(R"([{"id":4,"title":null},{"id":6,"url":"u","title":"t"}])")}});
    BrowserHomeState& restored = restart();
    EXPECT_EQ(restored.tabList().tabs(),
              (std::vector<BrowserTab>{BrowserTab{.id = 4},
                                       BrowserTab{.id = 6, .url = "u", .title = "t"}}));
    restored.newTab();
    EXPECT_EQ(restored.tab().id, 7);
}
