/*
 * Tests recordFinishedLoad and recordFailedLoad. These write a load's outcome into the window
 * state: the tab's url and title, the address, the loading flag, and the history list of title and
 * url entries.
 */
#include "core/page_load.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "home_fixture.h"

using namespace quillfern;
using quillfern::test::runTask;

namespace {

class PageLoadTest : public test::HomeFixture {
  protected:
    // Lists the history urls from front to back, which is all that the ordering checks need.
    std::vector<std::string> historyUrls() const {
        std::vector<std::string> urls;
        for (const auto& entry : state.history) {
            urls.push_back(entry.value("url"));
        }
        return urls;
    }
};

}  // namespace

TEST_F(PageLoadTest, AFinishedLoadShowsThePageAndPutsItAtTheTopOfTheHistory) {
    state.update([&] {
        state.loading = true;
        state.tab().url = "https://typed.example/";
    });
    changes = 0;

    // The landed url replaces the one that was typed, and the page title replaces the old title.
    // The page goes to the front of the history, and a single notification is sent.
    recordFinishedLoad(state, "https://a.example/landed", "Landed");

    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(state.loading);
    EXPECT_EQ(state.tab().url, "https://a.example/landed");
    EXPECT_EQ(state.tab().title, "Landed");
    EXPECT_EQ(state.address.text(), "https://a.example/landed");
    EXPECT_EQ(state.history,
              (EntryList{Entry{{"title", "Landed"}, {"url", "https://a.example/landed"}}}));
    runTask(state.persist());
    EXPECT_EQ(
        nlohmann::json::parse(store.getString("tabs").value_or("null")),
        nlohmann::json::parse(R"([{"id":1,"url":"https://a.example/landed","title":"Landed"}])"));
}

// A title that is missing falls back to the host, without its port. An empty title stays empty.
// Only web pages in normal tabs go into the history; about:blank, a file page and a private tab do
// not.
TEST_F(PageLoadTest, TitleAndHistoryFollowThePageAndTheTab) {
    const struct {
        const char* name;
        bool isPrivate;
        std::string uri;
        std::optional<std::string> title;
        std::string expectedTitle;
        bool inHistory;
    } cases[] = {
        {"a missing title falls back to the host", false, "http://127.0.0.1:8080/a", std::nullopt,
         "127.0.0.1", true},
        {"an empty title stays empty", false, "https://a.example/", "", "", true},
        {"no host, no title", false, "about:blank", std::nullopt, "", false},
        {"a page that is no web page", false, "file:///tmp/a.html", "A", "A", false},
        {"a private tab", true, "https://a.example/", "A", "A", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tab for each case lets the privacy of the case apply. Clearing the history makes
        // its size show only this load.
        state.newTab(c.isPrivate);
        state.history.clear();
        recordFinishedLoad(state, c.uri, c.title);
        EXPECT_EQ(state.tab().title, c.expectedTitle);
        EXPECT_EQ(state.tab().url, c.uri);
        EXPECT_EQ(state.history.size(), c.inHistory ? 1u : 0u);
    }
}

TEST_F(PageLoadTest, ARevisitMovesTheOneHistoryEntryOfAnAddressToTheFront) {
    // The second load of a.example leaves one entry for it, at the front, with b.example behind
    // it.
    for (const char* uri : {"https://a.example/", "https://b.example/", "https://a.example/"}) {
        recordFinishedLoad(state, uri, "Title");
    }
    EXPECT_EQ(historyUrls(),
              (std::vector<std::string>{"https://a.example/", "https://b.example/"}));
}

TEST_F(PageLoadTest, AFailedLoadKeepsTheAddressAndNamesAnUntitledTabAfterItsHost) {
    const struct {
        std::string title;
        std::string expected;
    } cases[] = {{"", "a.example"}, {"Kept", "Kept"}};
    // A failed load ends the loading and keeps the address. An empty title becomes the host,
    // a.example, while a set title is kept, and no history entry is added.
    for (const auto& c : cases) {
        state.update([&] {
            state.loading = true;
            state.tab().url = "https://a.example/down";
            state.tab().title = c.title;
        });
        recordFailedLoad(state);
        EXPECT_FALSE(state.loading);
        EXPECT_EQ(state.tab().url, "https://a.example/down");
        EXPECT_EQ(state.tab().title, c.expected);
        EXPECT_TRUE(state.history.empty());
    }
}
