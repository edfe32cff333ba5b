/*
 * Tests drive a BrowserHomeState over the in-memory stores of HomeFixture and TestWindow: tab
 * creation, selection and closing, links opened from a tab, navigation, synced preferences, texts
 * and the start sequence. Each check reads the public fields afterwards, along with the `changes`
 * count of change notifications and the writes the preference store has on record. HomeFixture has
 * already run restore on an empty store, so persists go through at once. StartingWindowTest has
 * not, so its persists wait until restore runs, and its stored tabs and bookmarks are the state
 * that gets taken over.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "async/spawn.h"
#include "home_fixture.h"
#include "support/fake_web_controller.h"
#include "support/run_task.h"

using namespace quillfern;
using quillfern::test::FakeWebController;
using quillfern::test::runTask;

namespace {

// Adds to the fixture a reader for the stored tab list and a helper that gives the current tab a
// page and a controller.
class BrowserHomeStateTest : public test::HomeFixture {
  protected:
    // Waits until every started write has completed (writes land in order, so a last one
    // does) and returns the stored tabs.
    nlohmann::json storedTabs() {
        runTask(state.persist());
        // A missing "tabs" key parses as JSON null, so comparing it with an expected array fails
        // cleanly instead of throwing.
        return nlohmann::json::parse(store.getString("tabs").value_or("null"));
    }

    // The current tab shows a page through a web view whose controller is `controller`.
    void showPage(const std::string& url, std::shared_ptr<FakeWebController> controller) {
        state.update([&] {
            state.tab().url = url;
            // The title is set to the url, which is why the expected stored tabs repeat the url as
            // the title.
            state.tab().title = url;
            state.webController = std::move(controller);
        });
    }
};

}  // namespace

TEST_F(BrowserHomeStateTest, ANewTabIsBlankCurrentLastAndClearsTheWindow) {
    auto controller = std::make_shared<FakeWebController>();
    showPage("https://a.example/", controller);
    state.update([&] {
        state.readerText = "reader";
        state.address.setText("typing");
    });
    // Resets the count so that only the notifications from newTab are counted.
    changes = 0;

    state.newTab(true);

    EXPECT_EQ(changes, 1);
    // Only id and privacy are set, so the new tab's url and title must be empty. Ids count up from
    // the fixture's first tab, 1.
    EXPECT_EQ(state.tabList().tabs().back(), (BrowserTab{.id = 2, .isPrivate = true}));
    EXPECT_EQ(state.tab().id, 2);
    EXPECT_EQ(state.address.text(), "");
    EXPECT_EQ(state.webController, nullptr);
    EXPECT_FALSE(state.readerText);
    // Private tabs are not stored.
    EXPECT_EQ(storedTabs(), nlohmann::json::parse(R"([{"id":1,"url":"https://a.example/",
                                                      "title":"https://a.example/"}])"));
}

// Selecting the tab that is already current returns the address to the tab's url and closes the
// reader, but keeps the controller. Coming back from another tab brings no controller with it.
TEST_F(BrowserHomeStateTest, SelectingTheCurrentTabKeepsItsPageButResetsAddressAndReader) {
    auto controller = std::make_shared<FakeWebController>();
    showPage("https://a.example/", controller);
    state.update([&] {
        state.address.setText("half typed");
        state.readerText = "reader";
    });

    state.selectTab(1);
    EXPECT_EQ(state.webController, controller);
    EXPECT_EQ(state.address.text(), "https://a.example/");
    EXPECT_FALSE(state.readerText);

    state.newTab();
    state.selectTab(1);
    // Tab 1 lost its controller when tab 2 was made current, and selecting tab 1 again does not
    // bring it back.
    EXPECT_EQ(state.webController, nullptr);
    EXPECT_EQ(state.tab().id, 1);
    EXPECT_EQ(state.address.text(), "https://a.example/");
    storedTabs();
    // The single write is the one from newTab. The updates and both selectTab calls add no writes
    // of their own.
    EXPECT_EQ(store.transactions().size(), 1u) << "selecting stores nothing";
}

TEST_F(BrowserHomeStateTest, ClosingAnotherTabKeepsTheCurrentPageAndItsController) {
    state.newTab();
    auto controller = std::make_shared<FakeWebController>();
    showPage("https://b.example/", controller);
    state.update([&] { state.address.setText("half typed"); });

    state.closeTab(1);

    EXPECT_EQ(state.webController, controller);
    EXPECT_EQ(state.tab().id, 2);
    EXPECT_EQ(state.address.text(), "https://b.example/");
    // Only tab 2 is left in the stored list.
    EXPECT_EQ(storedTabs().size(), 1u);

    state.closeTab(2);
    EXPECT_EQ(state.webController, nullptr);
    // Closing the last tab leaves a fresh blank tab. It gets id 3, so the id of a closed tab is
    // not used again.
    EXPECT_EQ(state.tab(), (BrowserTab{.id = 3}));
}

// The loading flag survives only the two actions that keep the current page on screen: selecting
// it again and closing a different tab.
TEST_F(BrowserHomeStateTest, OnlyLeavingTheCurrentPageEndsItsLoad) {
    using Act = std::function<void(BrowserHomeState&, std::int64_t other, std::int64_t current)>;
    const struct {
        const char* name;
        Act act;
        bool stillLoading;
    } cases[] = {
        {"a new tab", [](auto& window, auto, auto) { window.newTab(); }, false},
        {"another tab selected", [](auto& window, auto other, auto) { window.selectTab(other); },
         false},
        {"the current tab closed",
         [](auto& window, auto, auto current) { window.closeTab(current); }, false},
        {"the current tab selected",
         [](auto& window, auto, auto current) { window.selectTab(current); }, true},
        {"another tab closed", [](auto& window, auto other, auto) { window.closeTab(other); },
         true},
    };
    // Every case runs on the same window, so each pass first brings it back to the same two-tab
    // shape.
    for (const auto& c : cases) {
        // Two tabs; the last one is current, shows a page and is loading.
        state.newTab();
        while (state.tabList().tabs().size() > 2) {
            // newTab appends at the end, so closing from the front removes the oldest tabs and
            // keeps the one just made current.
            state.closeTab(state.tabList().tabs().front().id);
        }
        std::int64_t other = state.tabList().tabs().front().id;
        showPage("https://b.example/", std::make_shared<FakeWebController>());
        state.update([&] { state.loading = true; });

        // `state.tab().id` is evaluated before `act` runs, so `current` is the id of the loading
        // tab.
        c.act(state, other, state.tab().id);

        EXPECT_EQ(state.loading, c.stillLoading) << c.name;
    }
}

TEST_F(BrowserHomeStateTest, ClosingOrSelectingAnUnknownTabChangesAndStoresNothing) {
    auto controller = std::make_shared<FakeWebController>();
    showPage("https://a.example/", controller);
    state.update([&] {
        state.address.setText("half typed");
        state.readerText = "reader";
    });
    changes = 0;
    // Id 99 was never handed out. Both calls must leave even the half-typed address and the open
    // reader as they were.
    state.closeTab(99);
    state.selectTab(99);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(state.webController, controller);
    EXPECT_EQ(state.address.text(), "half typed");
    EXPECT_TRUE(state.readerText);
    // The showPage and update calls also wrote nothing, so any write here would have come from the
    // two calls with the unknown id.
    EXPECT_TRUE(store.transactions().empty());
}

TEST_F(BrowserHomeStateTest, ALinkOpensATabAtTheEndBehindOrInFrontWithItsOpenersPrivacy) {
    auto controller = std::make_shared<FakeWebController>();
    showPage("https://a.example/", controller);
    // This makes tab 2 private, with a url of its own. It serves as the opener in the second part
    // of the test.
    state.newTab(/*isPrivate=*/true);
    state.update([&] { state.tab().url = "https://private.example/"; });
    state.selectTab(1);
    // Going back to tab 1 dropped its controller, so the page and the controller are given to it
    // again.
    showPage("https://a.example/", controller);
    state.update([&] {
        state.address.setText("half typed");
        state.readerText = "reader";
    });
    changes = 0;

    // Behind: the window stays as it is, only the strip grows.
    state.openLinkInNewTab(1, "https://b.example/", /*inFront=*/false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(state.tab().id, 1);
    EXPECT_EQ(state.webController, controller);
    EXPECT_EQ(state.address.text(), "half typed");
    EXPECT_TRUE(state.readerText);
    EXPECT_EQ(state.tabList().tabs().back(),
              (BrowserTab{.id = 3, .url = "https://b.example/", .title = "https://b.example/"}));

    // From the private tab, in front: private too, current, the window follows it.
    state.openLinkInNewTab(2, "https://c.example/", /*inFront=*/true);
    EXPECT_EQ(state.tab(), (BrowserTab{.id = 4,
                                       .url = "https://c.example/",
                                       .title = "https://c.example/",
                                       .isPrivate = true}));
    EXPECT_EQ(state.webController, nullptr);
    EXPECT_EQ(state.address.text(), "https://c.example/");
    EXPECT_FALSE(state.readerText);

    // An opener that is gone opens nothing.
    changes = 0;
    // An opener id that does not exist opens no tab and sends no notification.
    state.openLinkInNewTab(99, "https://d.example/", true);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(state.tabList().tabs().size(), 4u);

    // Stored like tabs from "+": the normal ones, in strip order.
    EXPECT_EQ(storedTabs(), nlohmann::json::parse(R"([
        {"id":1,"url":"https://a.example/","title":"https://a.example/"},
        {"id":3,"url":"https://b.example/","title":"https://b.example/"}])"));
}

TEST_F(BrowserHomeStateTest, NavigatingABlankTabLeavesTheLoadToItsNewWebView) {
    int focusCleared = 0;
    state.address.focusCleared.connect([&] { ++focusCleared; });

    runTask(state.navigate("  example.com "));

    EXPECT_EQ(state.tab().url, "https://example.com");
    EXPECT_EQ(state.tab().title, "https://example.com");
    EXPECT_EQ(state.address.text(), "https://example.com");
    // With no controller there is nothing to call, so the tab stays marked as loading and the new
    // web view does the load.
    EXPECT_TRUE(state.loading);
    EXPECT_EQ(focusCleared, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(storedTabs()[0]["url"], "https://example.com");
}

TEST_F(BrowserHomeStateTest, NavigatingAPageLoadsThroughItsControllerAndClosesTheReader) {
    auto controller = std::make_shared<FakeWebController>();
    showPage("https://a.example/", controller);
    state.update([&] { state.readerText = "reader"; });

    // "cats" is not taken as an address, so it becomes a search URL that is loaded through the
    // page's controller.
    runTask(state.navigate("cats"));

    EXPECT_EQ(controller->loadedUrls,
              (std::vector<std::string>{"https://www.google.com/search?q=cats"}));
    EXPECT_FALSE(state.readerText);
    EXPECT_EQ(storedTabs()[0]["title"], "https://www.google.com/search?q=cats");
}

// navigate writes the new url to the tab before it waits on the controller's load, so a second
// call made during that wait already sees the first target.
TEST_F(BrowserHomeStateTest, ASecondNavigateSeesTheFirstTargetBeforeItsLoadReturns) {
    auto controller = std::make_shared<FakeWebController>();
    showPage("https://a.example/", controller);

    bool firstDone = false;
    // The first navigate stays suspended in its load, which is why `firstDone` is still false on
    // the next line.
    test::startDetached([](BrowserHomeState& s, bool& done) -> Task<void> {
        co_await s.navigate("first.example");
        done = true;
    }(state, firstDone));
    EXPECT_FALSE(firstDone);
    EXPECT_EQ(state.tab().url, "https://first.example");
    runTask(state.navigate("second.example"));
    // Both loads reach the controller, in the order they were asked for.
    EXPECT_EQ(controller->loadedUrls,
              (std::vector<std::string>{"https://first.example", "https://second.example"}));
    EXPECT_EQ(state.tab().url, "https://second.example");
}

// The fake controller fails every load. The error leaves navigate only after the new address is
// both in the tab and in the store.
TEST_F(BrowserHomeStateTest, ALoadFailureEndsNavigateAfterTheTabAndStoreHoldTheAddress) {
    auto controller = std::make_shared<FakeWebController>();
    controller->loadFailure = "the view is gone";
    showPage("https://a.example/", controller);

    EXPECT_THROW(runTask(state.navigate("b.example")), std::runtime_error);
    EXPECT_EQ(state.tab().url, "https://b.example");
    EXPECT_EQ(storedTabs()[0]["url"], "https://b.example");
}

TEST_F(BrowserHomeStateTest, WhiteSpaceOnlyNavigatesNowhere) {
    // Input that is only blanks and tabs trims to nothing. It changes nothing, notifies nothing
    // and stores nothing.
    runTask(state.navigate(" \t "));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(state.tab().url, "");
    EXPECT_TRUE(store.transactions().empty());
}

TEST_F(BrowserHomeStateTest, APageWithoutControllerYetIsNotLoaded) {
    // With a page but no controller, navigate still updates the tab and completes without error.
    showPage("https://a.example/", nullptr);
    runTask(state.navigate("b.example"));
    EXPECT_EQ(state.tab().url, "https://b.example");
}

// Values come out lower case whatever form the field holds: "Bing" reads as "bing". The theme
// comes from the environment's mode.
TEST_F(BrowserHomeStateTest, ReadPreferenceGivesTheSyncedForms) {
    state.setEnvironment(HomeEnvironment{.themeMode = ThemeMode::dark});
    state.searchEngine = "Bing";
    state.adBlock = false;
    EXPECT_EQ(state.readPreference("theme"), SyncPreferenceValue(std::string("dark")));
    EXPECT_EQ(state.readPreference("search_engine"), SyncPreferenceValue(std::string("bing")));
    EXPECT_EQ(state.readPreference("ad_block"), SyncPreferenceValue(false));
    state.searchEngine = "Google";
    EXPECT_EQ(state.readPreference("search_engine"), SyncPreferenceValue(std::string("google")));
}

TEST_F(BrowserHomeStateTest, ApplyPreferenceSetsOnlyMatchingNamesAndTypesAndStoresNothing) {
    std::vector<ThemeMode> modes;
    state.setEnvironment(HomeEnvironment{.setMode = [&](ThemeMode m) { modes.push_back(m); }});

    state.applyPreference("theme", std::string("light"));
    state.applyPreference("theme", std::string("sepia"));
    // Neither the unknown word "sepia" nor a boolean for "theme" reaches setMode. Only "light"
    // does.
    state.applyPreference("theme", true);
    EXPECT_EQ(modes, (std::vector<ThemeMode>{ThemeMode::light}));

    state.applyPreference("search_engine", std::string("bing"));
    EXPECT_EQ(state.searchEngine, "Bing");
    // Only the lower-case synced form is recognised. The capitalised "Bing" does not keep Bing; it
    // sets Google.
    state.applyPreference("search_engine", std::string("Bing"));
    EXPECT_EQ(state.searchEngine, "Google");
    state.applyPreference("search_engine", true);
    EXPECT_EQ(state.searchEngine, "Google");

    state.applyPreference("ad_block", false);
    EXPECT_FALSE(state.adBlock);
    state.applyPreference("ad_block", std::string("true"));
    EXPECT_FALSE(state.adBlock);
    // An unknown preference name is ignored without an error.
    state.applyPreference("locale", std::string("de"));

    EXPECT_TRUE(store.transactions().empty());
}

TEST_F(BrowserHomeStateTest, TextsComeFromTheRootsLookup) {
    // Without an environment lookup, a text is its own key.
    EXPECT_EQ(state.t("ui_failed"), "ui_failed");
    state.setEnvironment(
        HomeEnvironment{.t = [](std::string_view key) { return "<" + std::string(key) + ">"; }});
    EXPECT_EQ(state.t("ui_failed"), "<ui_failed>");
}

// Checks the order of the start sequence. The keyboard handler is registered first, the stored
// state is restored next, and the bridge starts last, which is why the bridge already sees the
// restored url of tab 5.
TEST_F(BrowserHomeStateTest, StartWiresSyncAndKeyboardThenRestoresThenStartsTheBridge) {
    store.put("tabs", std::string(R"([{"id":5,"url":"https://a.example/","title":"A"}])"));
    store.put("bookmarks", std::string(R"([{"title":"T","url":"https://t.example/"}])"));
    std::vector<std::string> steps;
    state.start(HomeStartHooks{
        .registerKeyboardHandler = [&] { steps.push_back("keyboard"); },
        .startOpenUrlBridge = [&] { steps.push_back("bridge " + state.tab().url); },
    });
    ASSERT_NE(state.sync, nullptr);
    EXPECT_EQ(&state.sync->account(), &state.account);
    // The steps happen after `start` returns, so the main loop is run until both have been
    // recorded.
    ASSERT_TRUE(test::iterateUntil([&] { return steps.size() == 2; }));
    EXPECT_EQ(steps, (std::vector<std::string>{"keyboard", "bridge https://a.example/"}));
    // The engine completed the shared bookmark list, and its load stored it.
    EXPECT_TRUE(state.bookmarks.at(0).has("bookmark_id"));
    auto stored = nlohmann::json::parse(*store.getString("bookmarks"));
    EXPECT_EQ(stored[0]["bookmark_id"], state.bookmarks[0].value("bookmark_id"));
}

TEST_F(BrowserHomeStateTest, AFailedSyncLoadKeepsTheBridgeClosed) {
    // A cursor that is not a number makes the sync engine's load fail during start.
    store.put("sync_cursor", std::string("not a number"));
    std::vector<std::string> warnings;
    // Collects warnings of the "Quillfern" log domain into `warnings`. The handler is removed
    // before the first ASSERT, because a failed ASSERT returns from the test and would otherwise
    // leave a handler pointing at this local vector.
    auto handler = g_log_set_handler(
        "Quillfern", G_LOG_LEVEL_WARNING,
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer out) {
            static_cast<std::vector<std::string>*>(out)->push_back(message);
        },
        &warnings);
    bool bridge = false;
    state.start(HomeStartHooks{.startOpenUrlBridge = [&] { bridge = true; }});
    // The failure escapes the start step and is logged once the restore has ended.
    bool ended = test::iterateUntil([&] { return !warnings.empty(); });
    g_log_remove_handler("Quillfern", handler);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(warnings[0].starts_with("restoring the window state failed"));
    // The failed load stops the start sequence before the open-url bridge is started.
    EXPECT_FALSE(bridge);
}

// A window as the browser makes it: nothing taken over yet, a stored state waiting.
class StartingWindowTest : public ::testing::Test {
  protected:
    // The store is filled before anything is restored, so this state is what the window takes
    // over.
    StartingWindowTest() {
        store.put("tabs", std::string(R"([{"id":7,"url":"https://kept.example/","title":"K"}])"));
        store.put("bookmarks", std::string(R"([{"title":"B","url":"https://b.example/"}])"));
    }

    // Starts `task`, counting it in `ended` when it is done.
    void count(Task<void> task) {
        // The wrapper awaits `task` and then counts it, so `ended` shows how many of the counted
        // tasks have finished.
        test::startDetached([](Task<void> inner, int& ended) -> Task<void> {
            co_await std::move(inner);
            ++ended;
        }(std::move(task), ended));
    }

    // Declared before `window` because TestWindow keeps a reference to it, and members are built
    // in declaration order.
    test::MemoryPreferenceStore store;
    test::TestWindow window{store};
    BrowserHomeState& state = window.state;
    int ended = 0;
};

TEST_F(StartingWindowTest, PersistsAskedForBeforeTheTakeOverAllEndInOneWriteOfTheStoredState) {
    // What a click on "+", a settings change or the sync engine can do while the window starts.
    state.newTab();
    count(state.persist());
    count(state.persist());
    // Both persists wait, because nothing has been restored yet.
    EXPECT_EQ(ended, 0);

    // Restoring replaces the blank window with the stored tab 7 and bookmark. After that, the
    // waiting persists may write.
    test::runTask(state.restore());
    ASSERT_TRUE(test::iterateUntil([&] { return ended == 2; })) << "every waiting persist ends";
    // Each write the store was asked for is on record from its start, so a write of the blank
    // window would show here beside the one of the stored state.
    EXPECT_EQ(store.transactions().size(), 1u) << "the blank window is never stored";
    auto tabs = nlohmann::json::parse(*store.getString("tabs"));
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0]["id"], 7);
    auto bookmarks = nlohmann::json::parse(*store.getString("bookmarks"));
    ASSERT_EQ(bookmarks.size(), 1u);
    EXPECT_EQ(bookmarks[0]["url"], "https://b.example/");
}

// started() stays pending until start has finished, including the sync engine's load. Once start
// is done, it completes at once.
TEST_F(StartingWindowTest, WhatWaitsForTheStartRunsOnceTheSyncEngineHasLoaded) {
    count(state.started());
    EXPECT_EQ(ended, 0);
    state.start({});
    ASSERT_TRUE(test::iterateUntil([&] { return ended == 1; }));
    ASSERT_NE(state.sync, nullptr);
    EXPECT_EQ(state.tab().id, 7);
    EXPECT_TRUE(state.bookmarks.at(0).has("bookmark_id")) << "the engine's load has run";
    count(state.started());
    EXPECT_EQ(ended, 2) << "at once after the start";
}
