/*
 * Tests how BrowserHomeState writes its tabs, lists and settings to a preference store and
 * restores them. StatePersistenceTest uses the HomeFixture's in-memory store to observe
 * transactions, the moment values are taken and write failures. StoredStateTest goes through a
 * SQLite file and closes and reopens store and window between steps. The restore cases check that
 * each stored key is read on its own, that a damaged value is set aside under a "damaged_" key and
 * only that key is rewritten, that unknown keys stay untouched, and that back/forward lists go in
 * the same transaction as the tabs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "home_fixture.h"
#include "platform/sqlite_preference_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

using namespace quillfern;
using quillfern::test::runTask;

namespace {

// History entry i has the title "Page i" and its own url, so a capped list can be compared with a
// prefix of the original.
Entry historyEntry(int i) {
    return Entry{{"title", "Page " + std::to_string(i)},
                 {"url", "https://h.example/" + std::to_string(i)}};
}

// Each download has its own name, which also ends its path and url.
Entry downloadEntry(int i) {
    std::string name = "file" + std::to_string(i) + ".pdf";
    return Entry{
        {"name", name}, {"path", "/home/u/Documents/" + name}, {"url", "https://d/" + name}};
}

// Tab ids in display order, used to compare tab lists after a restore.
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
    // The first window takes over the store here, and startOver does the same for each new file,
    // while restart leaves that call out and only restores.
    StoredStateTest() : store(open()), window(std::make_unique<test::TestWindow>(*store)) {
        window->takeOverStore();
    }

    std::unique_ptr<SqlitePreferenceStore> open() {
        // Each file name is a separate SQLite file in the temporary directory, and reopening the
        // same name reads what earlier windows wrote there.
        return SqlitePreferenceStore::open(dir.path() / fileName);
    }

    // Continues with a new, empty store file.
    void startOver(std::string name) {
        // The window is released before the store because it was built on a reference to that
        // store.
        window.reset();
        store.reset();
        fileName = std::move(name);
        store = open();
        window = std::make_unique<test::TestWindow>(*store);
        window->takeOverStore();
    }

    // Writes straight to the store, with no window involved, and waits for the task so that a
    // following restart reads the values.
    void put(std::vector<PreferenceWrite> writes) { runTask(store->setAll(std::move(writes))); }

    // Closes window and store (which waits for every started write) and opens both again;
    // `prepare` sees the new window before it restores.
    BrowserHomeState& restart(const std::function<void(test::TestWindow&)>& prepare = {}) {
        window.reset();
        store.reset();
        store = open();
        window = std::make_unique<test::TestWindow>(*store);
        if (prepare) {
            prepare(*window);
        }
        // Restore runs after prepare, so a clock value or a signal handler set there already
        // applies to restore, for example to a damage notice.
        runTask(window->state.restore());
        return window->state;
    }

    test::TempDir dir;
    // startOver changes this so each restore case gets a file of its own.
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
    // All six keys go in one transaction, in this fixed order.
    EXPECT_EQ(store.transactions()[0],
              (std::vector<std::string>{"tabs", "bookmarks", "history", "downloads",
                                        "search_engine", "ad_block"}));
    // Tabs are stored as a compact JSON array of id, url and title. The private tab opened by
    // newTab(true) is left out, so only tab 1 appears.
    EXPECT_EQ(store.getString("tabs"),
              R"([{"id":1,"url":"https://a.example/","title":"A \"quoted\" title"}])");
    EXPECT_EQ(store.getString("bookmarks"), R"([{"bookmark_id":"x","title":"T","url":"u"}])");
    EXPECT_EQ(store.getString("history"), "[]");
    EXPECT_EQ(store.getString("downloads"), "[]");
    // Settings that were never changed are stored with the default engine and with ad blocking on.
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
        // 301 history and 101 download entries, one more than each of the caps of 300 and 100 that
        // the restore is expected to show.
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
    // Only the entries at the front are expected back: the first 300 of history and the first 100
    // downloads.
    const EntryList history(state.history.begin(), state.history.begin() + 300);
    const EntryList downloads(state.downloads.begin(), state.downloads.begin() + 100);

    const BrowserHomeState& restored = restart();
    // Private tab 3 is not stored, so ids 1, 2 and 4 come back, and the next id follows the
    // highest one: 4 + 1 = 5.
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
    // Closing tab 1 leaves only private tab 2, which is not stored, so the tab list is written as
    // empty.
    window->state.closeTab(1);
    runTask(window->state.persist());
    EXPECT_EQ(store->getString("tabs"), "[]");
    // An empty stored tab list restores as a single blank tab with id 1.
    EXPECT_EQ(restart().tabList().tabs(), (std::vector<BrowserTab>{BrowserTab{.id = 1}}));
}

TEST_F(StatePersistenceTest, TheStoredValuesAreThoseOfTheMomentPersistIsCalled) {
    // persist takes the values at the moment it is called, so a change made before the task runs
    // is not part of this write.
    Task<void> persisting = state.persist();
    state.update([&] { state.searchEngine = "Bing"; });
    runTask(std::move(persisting));
    EXPECT_EQ(store.getString("search_engine"), "Google");
}

TEST_F(StatePersistenceTest, TextThatIsNotValidUtf8IsStoredAsReplacementCharacters) {
    state.update([&] { state.tab().title = "bad \xFF byte"; });
    runTask(state.persist());
    auto tabs = nlohmann::json::parse(*store.getString("tabs"));
    // The invalid byte 0xFF is stored as the three-byte UTF-8 replacement character.
    EXPECT_EQ(tabs[0]["title"], "bad \xEF\xBF\xBD byte");
}

TEST_F(StatePersistenceTest, AFailedWriteFailsPersistAndAStartedPersistDropsIt) {
    store.failWrites(true);
    EXPECT_THROW(runTask(state.persist()), PreferenceWriteError);
    state.newTab();  // starts a persist that fails in the background
    // The persist asked for here also fails, and nothing is ever stored under "tabs".
    EXPECT_THROW(runTask(state.persist()), PreferenceWriteError);
    EXPECT_FALSE(store.contains("tabs"));
    // A failed write leaves memory as it was, so both tabs remain.
    EXPECT_EQ(state.tabList().tabs().size(), 2u);
}

// A full disk fails every write at a level nobody sees: the window says so once, keeps trying
// with each change, and says it again only after a write went through in between.
TEST_F(StatePersistenceTest, AFullDiskIsToldOnceUntilAWriteSucceedsAgain) {
    std::vector<std::string> notices;
    state.noticeRequested.connect([&](const std::string& text) { notices.push_back(text); });
    // Each call makes a change, so the window starts a persist of its own, then waits on an
    // explicit persist and ignores its failure.
    auto persistAndSettle = [&] {
        state.newTab();
        // The started persist has ended once one that was asked for after it has.
        try {
            runTask(state.persist());
        } catch (const PreferenceWriteError&) {
        }
    };
    store.failWrites(true);
    persistAndSettle();
    persistAndSettle();
    // Two failing writes in a row give a single notice.
    EXPECT_EQ(notices, std::vector<std::string>{"ui_disk_full"});
    store.failWrites(false);
    persistAndSettle();
    // After the third newTab the tab list holds id 4, so the write that went through carries the
    // newest state.
    EXPECT_NE(store.getString("tabs")->find("\"id\":4"), std::string::npos)
        << "the newest state is written once there is room";
    store.failWrites(true);
    persistAndSettle();
    // The success in between reset the notice, so the next failing write gives it again.
    EXPECT_EQ(notices, (std::vector<std::string>{"ui_disk_full", "ui_disk_full"}));
    // Left alone, the window stores its state by itself once there is room again.
    store.failWrites(false);
    // No persist is asked for here: the window writes by itself, and the id 5 of the fifth tab
    // appears once writes succeed.
    EXPECT_TRUE(test::iterateUntil(
        [&] { return store.getString("tabs")->find("\"id\":5") != std::string::npos; }));
}

namespace {

// What the store holds before a restart, and what the restarted window shows.
struct RestoreCase {
    std::string name;
    // Keys and values written straight to the store before the restart.
    std::map<std::string, PreferenceValue> stored;
    // Expected tab ids in order; the first one is expected to be the current tab.
    std::vector<std::int64_t> tabIds;
    std::int64_t nextTabId;
    // Expected list sizes after the restore.
    std::size_t bookmarks, history, downloads;
    std::string searchEngine;
    bool adBlock;
};

const std::string oneBookmark = R"([{"title":"T","url":"https://t/"}])";
const std::string twoHistory = R"([{"title":"1","url":"u1"},{"title":"2","url":"u2"}])";
const std::string oneDownload = R"([{"name":"n","path":"/p/n","url":"u"}])";

// A store in which every key is valid and the tabs text is the caller's.
std::map<std::string, PreferenceValue> storedWithTabs(std::string tabs) {
    return {{"tabs", std::move(tabs)},
            {"bookmarks", oneBookmark},
            {"history", twoHistory},
            {"downloads", oneDownload},
            {"search_engine", std::string("Bing")},
            {"ad_block", false}};
}

}  // namespace

// Each key is read on its own: what is wrong with one costs only that one what is wrong in it.
TEST_F(StoredStateTest, EachStoredValueIsRestoredOnItsOwn) {
    // Tabs 3 and 8 restore as given, which makes the next id 9.
    const std::string valid = R"([{"id":3,"url":"u3","title":"t3"},{"id":8}])";
    // Replaces the value of one key in an otherwise valid store.
    auto with = [&](std::string key, PreferenceValue value) {
        auto stored = storedWithTabs(valid);
        stored[key] = std::move(value);
        return stored;
    };
    // A key that does not parse or holds the wrong type falls back to its default, and the other
    // keys are unaffected. Within a tab list, a tab that is not an object, has no integer id, has
    // a url that is not text or repeats an id is dropped. Fractional ids lose their fraction, so
    // ids 2.9 and -1.5 give 2 and -1 and a next id of 3. An id of INT64_MAX, which has no next id,
    // is dropped, and a list left empty gives blank tab 1.
    const RestoreCase cases[] = {
        {"everything valid", storedWithTabs(valid), {3, 8}, 9, 1, 2, 1, "Bing", false},
        {"nothing stored", {}, {1}, 2, 0, 0, 0, "Google", true},
        {"tabs not JSON", with("tabs", std::string("[{")), {1}, 2, 1, 2, 1, "Bing", false},
        {"downloads not an array",
         with("downloads", std::string("{}")),
         {3, 8},
         9,
         1,
         2,
         0,
         "Bing",
         false},
        {"history of another type", with("history", true), {3, 8}, 9, 1, 0, 1, "Bing", false},
        {"non-UTF-8 text",
         with("bookmarks", std::string("[{\"title\":\"\xFF\"}]")),
         {3, 8},
         9,
         0,
         2,
         1,
         "Bing",
         false},
        {"second tab not an object",
         storedWithTabs(R"([{"id":3},7,{"id":9}])"),
         {3, 9},
         10,
         1,
         2,
         1,
         "Bing",
         false},
        {"first tab without id",
         storedWithTabs(R"([{"url":"u"},{"id":9}])"),
         {9},
         10,
         1,
         2,
         1,
         "Bing",
         false},
        {"id as text", storedWithTabs(R"([{"id":"3"}])"), {1}, 2, 1, 2, 1, "Bing", false},
        {"url as number",
         storedWithTabs(R"([{"id":3},{"id":4,"url":5}])"),
         {3},
         4,
         1,
         2,
         1,
         "Bing",
         false},
        {"duplicate id", storedWithTabs(R"([{"id":3},{"id":3}])"), {3}, 4, 1, 2, 1, "Bing", false},
        {"fractional ids drop their fraction",
         storedWithTabs(R"([{"id":2.9},{"id":-1.5}])"),
         {2, -1},
         3,
         1,
         2,
         1,
         "Bing",
         false},
        {"largest id leaves no next id",
         storedWithTabs(R"([{"id":9223372036854775807}])"),
         {1},
         2,
         1,
         2,
         1,
         "Bing",
         false},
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
         with("history", std::string(R"([{"title":2},{"title":"1","url":"u1"}])")),
         {3, 8},
         9,
         1,
         1,
         1,
         "Bing",
         false},
        {"bookmark that is no object",
         with("bookmarks", std::string("[null]")),
         {3, 8},
         9,
         0,
         2,
         1,
         "Bing",
         false},
        {"search engine not a text",
         with("search_engine", std::int64_t{1}),
         {3, 8},
         9,
         1,
         2,
         1,
         "Google",
         false},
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
        // Each case starts on a fresh file, so no value from an earlier case remains.
        startOver(c.name + ".sqlite3");
        std::vector<PreferenceWrite> writes;
        // The std::map hands its keys over in sorted order, and all of them go to the store in one
        // setAll call.
        for (const auto& [key, value] : c.stored) {
            writes.push_back({key, value});
        }
        put(std::move(writes));
        const BrowserHomeState& s = restart();
        EXPECT_EQ(tabIds(s), c.tabIds);
        // The first restored tab is the current one in every case.
        EXPECT_EQ(s.tab().id, c.tabIds.front());
        EXPECT_EQ(s.tabList().nextTabId(), c.nextTabId);
        EXPECT_EQ(s.bookmarks.size(), c.bookmarks);
        EXPECT_EQ(s.history.size(), c.history);
        EXPECT_EQ(s.downloads.size(), c.downloads);
        EXPECT_EQ(s.searchEngine, c.searchEngine);
        EXPECT_EQ(s.adBlock, c.adBlock);
    }
}

namespace {

// A store as this browser writes it, every value in the form it would write again, and with
// members a newer version wrote (a pinned tab in a group, a bookmark's colour).
const std::map<std::string, PreferenceValue> wellStored = {
    {"tabs",
     std::string(R"([{"id":3,"url":"https://a/","title":"A","pinned":true,"group":{"id":"g1"}},)"
                 R"({"id":8,"url":"","title":""}])")},
    {"bookmarks",
     std::string(R"([{"bookmark_id":"0b7c4d52-2f1e-4c3a-9a57-0d6b1e2f3a4b","title":"B",)"
                 R"("url":"https://b/","folder_id":"","sort_order":"0","created_at":"1",)"
                 R"("updated_at":"1","deleted":"false","colour":"teal"}])")},
    {"history", twoHistory},
    {"downloads", oneDownload},
    {"search_engine", std::string("Bing")},
    {"ad_block", false},
};

// One way of damaging a stored list. Each damage is applied to each of the four list keys in turn.
struct Damage {
    std::string name;
    // The damaged value for a key, from its well-stored one.
    std::function<PreferenceValue(const std::string& key)> value;
    // Elements of the well-stored list that survive.
    bool keepsElements;
};

// One well-formed element of the wrong shape in front of the others.
PreferenceValue withForeignElement(const std::string& key) {
    // Puts the foreign object right after the opening bracket: "[" + foreign + "," + the stored
    // text without its "[". A tab with a text id and an entry with a numeric sort_order are both
    // the wrong shape, since the well-stored sort_order is text.
    const std::string stored = std::get<std::string>(wellStored.at(key));
    const std::string foreign = key == "tabs" ? R"({"id":"3"})" : R"({"sort_order":0})";
    return "[" + foreign + "," + stored.substr(1);
}

}  // namespace

TEST_F(StoredStateTest, ADamagedValueIsKeptAsideAndOnlyItIsRewritten) {
    const Damage damages[] = {
        {"a cut text",
         [](const std::string& key) {
             const std::string stored = std::get<std::string>(wellStored.at(key));
             // Half of the JSON text, so it no longer parses.
             return PreferenceValue(stored.substr(0, stored.size() / 2));
         },
         false},
        {"plain text", [](const std::string&) { return PreferenceValue("not a list"); }, false},
        {"an integer", [](const std::string&) { return PreferenceValue(std::int64_t{3}); }, false},
        {"an object", [](const std::string&) { return PreferenceValue("{\"id\":3}"); }, false},
        {"one element of the wrong shape", withForeignElement, true},
    };
    // Four keys times five damages make twenty cases, each on its own file.
    for (const std::string key : {"tabs", "bookmarks", "history", "downloads"}) {
        for (const Damage& damage : damages) {
            SCOPED_TRACE(key + " holding " + damage.name);
            startOver(key + " " + damage.name + ".sqlite3");
            std::vector<PreferenceWrite> writes;
            for (const auto& [stored, value] : wellStored) {
                // Only the key under test holds the damaged value, and every other key keeps its
                // well-stored form.
                writes.push_back({stored, stored == key ? damage.value(key) : value});
            }
            const PreferenceValue damaged = damage.value(key);
            put(std::move(writes));
            std::vector<std::string> notices;
            BrowserHomeState& restored = restart([&](test::TestWindow& starting) {
                // The clock value set before the restore shows up in the name of the key set
                // aside.
                starting.clock.set(1'766'000'000'000);
                starting.state.noticeRequested.connect(
                    [&](const std::string& text) { notices.push_back(text); });
            });
            // Every damage, a single foreign element included, gives exactly one notice.
            EXPECT_EQ(notices, std::vector<std::string>{"ui_stored_data_damaged"});
            // The one bookmark is restored unless the bookmarks key is damaged in a way that loses
            // its elements.
            EXPECT_EQ(restored.bookmarks.size(),
                      key != "bookmarks" || damage.keepsElements ? 1u : 0u);
            runTask(restored.persist());
            // The second restart shows that the value set aside and the rewritten key last through
            // another start.
            restart();

            for (const auto& [other, value] : wellStored) {
                if (other != key) {
                    // Keys that were not damaged keep their exact stored values, including members
                    // this browser does not read, such as "pinned" or "colour".
                    EXPECT_EQ(*store->getSharedValue(other), value)
                        << other << " keeps its stored bytes";
                }
            }
            const auto aside = store->keysStartingWith("damaged_");
            // Exactly one key is set aside, named "damaged_", the key, "_at_" and the clock value.
            ASSERT_EQ(aside, std::vector<std::string>{"damaged_" + key + "_at_1766000000000"});
            EXPECT_EQ(*store->getSharedValue(aside.front()), damaged);
            const auto rewritten = store->getString(key);
            ASSERT_TRUE(rewritten.has_value());
            const auto list = nlohmann::ordered_json::parse(*rewritten);
            ASSERT_TRUE(list.is_array());
            const auto well =
                nlohmann::ordered_json::parse(std::get<std::string>(wellStored.at(key)));
            if (damage.keepsElements) {
                // With one foreign element, the rewritten list equals the well-stored one, unknown
                // members included. ordered_json keeps the members in their order.
                EXPECT_EQ(list, well) << "the good elements are taken over whole";
            }
        }
    }
}

TEST_F(StoredStateTest, KeptValuesGoAfterFiveStartsWithoutDamage) {
    // An unparseable history value makes the first restart set one key aside.
    put({{"history", std::string("[{")}});
    restart();
    // This persist rewrites history, so later starts find no damage.
    runTask(window->state.persist());
    // The key set aside is still there for starts 1 to 4 without damage and is gone at the fifth,
    // together with the "starts_since_damaged" counter.
    for (int start = 1; start <= 5; ++start) {
        restart();
        EXPECT_EQ(store->keysStartingWith("damaged_").size(), start < 5 ? 1u : 0u)
            << "start " << start;
    }
    EXPECT_FALSE(store->getSharedValue("starts_since_damaged"));
}

TEST_F(StoredStateTest, KeysOfANewerVersionStayUntouched) {
    // Keys this code does not read, one text and one integer.
    put({{"future_setting", std::string("kept")}, {"future_count", std::int64_t{42}}});
    BrowserHomeState& restored = restart();
    restored.newTab();
    // A persist that writes the tabs leaves both unknown keys as they were stored.
    runTask(restored.persist());
    BrowserHomeState& again = restart();
    EXPECT_EQ(again.tabList().tabs().size(), 2u);
    EXPECT_EQ(store->getString("future_setting"), "kept");
    EXPECT_EQ(store->getInt("future_count"), 42);
}

TEST_F(StoredStateTest, AStoredTabWithoutUrlIsABlankTabWithThatId) {
    // A tab without a url restores as a blank tab that keeps its id, and its null title is
    // ignored. The next new tab follows the highest id: 6 + 1 = 7.
    put({{"tabs", std::string(R"([{"id":4,"title":null},{"id":6,"url":"u","title":"t"}])")}});
    BrowserHomeState& restored = restart();
    EXPECT_EQ(restored.tabList().tabs(),
              (std::vector<BrowserTab>{BrowserTab{.id = 4},
                                       BrowserTab{.id = 6, .url = "u", .title = "t"}}));
    restored.newTab();
    EXPECT_EQ(restored.tab().id, 7);
}

TEST_F(StoredStateTest, EachNormalTabsBackForwardListComesBackForItsFirstView) {
    // Back/forward lists are stored under a key of their own, separate from "tabs".
    const std::string key(TabBackForwardLists::storedKey);
    BrowserHomeState& state = window->state;
    state.update([&] { state.tab().url = "https://one.example/"; });
    state.recordBackForward(1, "list of one");
    state.newTab(true);
    state.update([&] { state.tab().url = "https://private.example/"; });
    state.recordBackForward(2, "list of the private tab");
    state.newTab();
    state.update([&] { state.tab().url = "https://three.example/"; });
    state.recordBackForward(3, "list of three");
    runTask(state.persist());
    // Only normal tabs 1 and 3 are stored, each with its list, and private tab 2 is left out.
    EXPECT_EQ(store->getString(key),
              R"([{"id":1,"back_forward":"list of one"},{"id":3,"back_forward":"list of three"}])");

    BrowserHomeState& restored = restart();
    ASSERT_EQ(tabIds(restored), (std::vector<std::int64_t>{1, 3}));
    // backForwardForNewView hands a tab's list to the first view made for it and returns null
    // after that.
    auto first = restored.backForwardForNewView(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, "list of one");
    EXPECT_EQ(restored.backForwardForNewView(1), nullptr) << "only the first view gets it";
    // The tab not shown yet keeps its list through every persist until it is.
    restored.newTab();
    runTask(restored.persist());
    // Tab 3 was never shown, so its list was carried through the persist and the restart.
    EXPECT_EQ(*restart().backForwardForNewView(3), "list of three");
}

TEST_F(StoredStateTest, PrivateTabsAndProfilesOfOlderVersionsLeaveNothingUnderTheNewKey) {
    const std::string key(TabBackForwardLists::storedKey);
    window->state.newTab(true);
    window->state.recordBackForward(2, "list of the private tab");
    // Only the private tab remains, so no list may be written under the key.
    window->state.closeTab(1);
    runTask(window->state.persist());
    EXPECT_FALSE(store->getSharedValue(key));

    // A profile stored before back/forward lists were kept restores its tabs as it did.
    const std::string tabs = R"([{"id":4,"url":"https://four.example/","title":"Four"}])";
    put({{"tabs", tabs}});
    BrowserHomeState& restored = restart();
    EXPECT_EQ(tabIds(restored), std::vector<std::int64_t>{4});
    EXPECT_EQ(restored.backForwardForNewView(4), nullptr);
    runTask(restored.persist());
    // Restoring and persisting an older profile gives back the same tabs text and adds no list
    // key.
    EXPECT_EQ(store->getString("tabs"), tabs);
    EXPECT_FALSE(store->getSharedValue(key));
}

// A kill between two writes must never leave tabs of one moment beside lists of another.
TEST_F(StatePersistenceTest, TheTabsAndTheirBackForwardListsAreWrittenInOneTransaction) {
    const std::string key(TabBackForwardLists::storedKey);
    // Three steps: a list for tab 1, then a second tab with its list, then closing tab 1.
    const std::function<void()> steps[] = {
        [&] {
            state.update([&] { state.tab().url = "https://one.example/"; });
            state.recordBackForward(1, "one");
        },
        [&] {
            state.newTab();
            state.update([&] { state.tab().url = "https://two.example/"; });
            state.recordBackForward(2, "two");
        },
        [&] { state.closeTab(1); },
    };
    for (const auto& step : steps) {
        step();
        runTask(state.persist());
        // Both changed since the write before.
        const auto& keys = store.transactions().back();
        EXPECT_NE(std::find(keys.begin(), keys.end(), "tabs"), keys.end());
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end());
        std::set<std::int64_t> tabs;
        for (const auto& stored : nlohmann::json::parse(*store.getString("tabs"))) {
            tabs.insert(stored["id"].get<std::int64_t>());
        }
        // Every stored list belongs to a tab stored at the same moment.
        for (const auto& stored : nlohmann::json::parse(*store.getString(key))) {
            EXPECT_TRUE(tabs.contains(stored["id"].get<std::int64_t>())) << stored;
        }
    }
    // After tab 1 is closed, only the list of tab 2 remains.
    EXPECT_EQ(store.getString(key), R"([{"id":2,"back_forward":"two"}])");
}
