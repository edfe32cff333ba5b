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
    EntryList bookmarks;
    for (int i = 0; i < 3500; ++i) {
        bookmarks.push_back(Entry{{"bookmark_id", std::to_string(i)}, {"url", "https://b/"}});
    }
    return bookmarks;
}

std::size_t storedCount(const test::MemoryPreferenceStore& store, std::string_view key) {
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
    runTask(std::move(second));
    runTask(std::move(first));
    EXPECT_EQ(store.transactions().size(), 2u);
    EXPECT_EQ(store.getString("bookmarks"), "[]");
    EXPECT_EQ(store.getString("search_engine"), "Bing");
}

TEST(StateWriterClose, ClosingTheWindowRightAfterAChangeStillStoresIt) {
    test::MemoryPreferenceStore store;
    auto window = std::make_unique<test::TestWindow>(store);
    window->state.update([&] { window->state.bookmarks = manyBookmarks(); });
    window->state.newTab();
    window.reset();
    test::iterateUntil([] { return !g_main_context_pending(nullptr); });
    EXPECT_EQ(storedCount(store, "tabs"), 2u);
    EXPECT_EQ(storedCount(store, "bookmarks"), 3500u);
}
