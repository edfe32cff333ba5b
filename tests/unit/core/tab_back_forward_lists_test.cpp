/*
 * Exercises TabBackForwardLists, which holds one serialized back/forward list per tab. record and
 * restore fill it, takeForNewView hands a restored list to a tab's first view, forget drops a tab,
 * and toStore picks what is written. toStore follows window order and leaves out private tabs,
 * tabs no longer in the window, empty lists and lists over tabLimit, and it stops once
 * profileLimit would be passed. The last test writes lists with backForwardListsJson and reads
 * them back with readStoredBackForwardLists, where malformed or repeated elements are left out and
 * counted as skipped.
 */
#include "core/tab_back_forward_lists.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/stored_back_forward_lists.h"

using namespace quillfern;

namespace {

// Each tab gets a url built from its id, so two tabs compare equal only when their ids match.
BrowserTab tab(std::int64_t id, bool isPrivate = false) {
    return BrowserTab{
        .id = id, .url = "https://t.example/" + std::to_string(id), .isPrivate = isPrivate};
}

// Expected values made here are separate strings from the recorded ones, so the EXPECT_EQ checks
// can pass only if TabBackForward equality compares the text.
TabBackForward list(std::int64_t id, std::string text) {
    return {.tabId = id, .list = std::make_shared<const std::string>(std::move(text))};
}

// Reduces toStore to ids for the checks where only which tabs keep a list, and in what order,
// matters.
std::vector<std::int64_t> storedIds(const TabBackForwardLists& lists,
                                    const std::vector<BrowserTab>& tabs) {
    std::vector<std::int64_t> ids;
    for (const TabBackForward& stored : lists.toStore(tabs)) {
        ids.push_back(stored.tabId);
    }
    return ids;
}

}  // namespace

// Lists are recorded for tab 1 before tab 3, yet toStore yields 3 then 1, following the window.
// Private tab 2 and over-limit tab 4 are left out, and tab 5's empty list replaces "five" with
// none.
TEST(TabBackForwardLists, OnlyNormalOpenTabsKeepAListWithinTheTabLimitInWindowOrder) {
    const std::vector<BrowserTab> tabs = {tab(3), tab(1), tab(2, /*isPrivate=*/true), tab(4),
                                          tab(5)};
    TabBackForwardLists lists;
    lists.record(tabs[1], "one");
    lists.record(tabs[0], "three");
    lists.record(tabs[2], "private");
    lists.record(tabs[3], std::string(TabBackForwardLists::tabLimit + 1, 'x'));
    lists.record(tabs[4], "five");
    lists.record(tabs[4], "");
    EXPECT_EQ(lists.toStore(tabs), (std::vector<TabBackForward>{list(3, "three"), list(1, "one")}));

    // A list over the limit replaces the tab's earlier one with none.
    lists.record(tabs[0], std::string(TabBackForwardLists::tabLimit + 1, 'x'));
    // Tab 3 lost its list to the over-limit record, and tab 1 is forgotten, so nothing is left to
    // store.
    lists.forget(1);
    EXPECT_EQ(storedIds(lists, tabs), std::vector<std::int64_t>{});
    // A tab no longer in the window has none stored, even before it is forgotten.
    lists.record(tabs[3], "four");
    // Tab 4 now holds "four", but the window passed in holds only tabs 3 and 1, so it is not
    // stored.
    EXPECT_EQ(storedIds(lists, {tabs[0], tabs[1]}), std::vector<std::int64_t>{});
}

TEST(TabBackForwardLists, TheTabsOnTheLeftKeepTheirsWithinTheProfileLimit) {
    const std::size_t size = TabBackForwardLists::tabLimit;
    // Every list is exactly tabLimit bytes, so integer division gives how many fit within
    // profileLimit; two more tabs are added to overflow it.
    const std::size_t fitting = TabBackForwardLists::profileLimit / size;
    std::vector<BrowserTab> tabs;
    TabBackForwardLists lists;
    for (std::size_t i = 1; i <= fitting + 2; ++i) {
        tabs.push_back(tab(static_cast<std::int64_t>(i)));
        lists.record(tabs.back(), std::string(size, 'a'));
    }
    std::vector<std::int64_t> expected;
    for (std::size_t i = 1; i <= fitting; ++i) {
        expected.push_back(static_cast<std::int64_t>(i));
    }
    // Only the first `fitting` tabs from the left keep their lists; the two rightmost lose theirs.
    EXPECT_EQ(storedIds(lists, tabs), expected);
}

TEST(TabBackForwardLists, ARestoredListGoesToTheTabsFirstViewOnlyAndIsStoredUntilThen) {
    const std::vector<BrowserTab> tabs = {tab(1), tab(2), tab(7)};
    TabBackForwardLists lists;
    // Tab 9 is not in the window, and tab 7's list is over tabLimit, so restore keeps neither.
    lists.restore({list(1, "first"), list(2, "second"), list(9, "closed tab"),
                   list(7, std::string(TabBackForwardLists::tabLimit + 1, 'x'))},
                  tabs);
    EXPECT_EQ(storedIds(lists, tabs), (std::vector<std::int64_t>{1, 2}));

    // Taking tab 1's list first shows that taking one tab's list leaves tab 2's list waiting.
    ASSERT_NE(lists.takeForNewView(1), nullptr);
    EXPECT_EQ(*lists.takeForNewView(2), "second") << "another tab's list waits for its view";
    EXPECT_EQ(lists.takeForNewView(1), nullptr) << "the tab's next view starts afresh";
    EXPECT_EQ(lists.takeForNewView(7), nullptr);
    // Tab 9 was never kept, so there is nothing to take.
    EXPECT_EQ(lists.takeForNewView(9), nullptr);
    // Not shown yet, a tab keeps its restored list in the store.
    EXPECT_EQ(lists.toStore(tabs),
              (std::vector<TabBackForward>{list(1, "first"), list(2, "second")}));

    // A list recorded for the tab replaces the restored one, which no view takes any more.
    lists.restore({list(1, "first")}, tabs);
    // Restoring again gives tab 1 a list to take, and recording "newer" then replaces it.
    lists.record(tabs[0], "newer");
    EXPECT_EQ(lists.takeForNewView(1), nullptr);
    EXPECT_EQ(*lists.toStore(tabs).front().list, "newer");
}

TEST(StoredBackForwardLists, TheStoredFormReadsBackAndMalformedElementsAreLeftOut) {
    const std::vector<TabBackForward> written = {list(4, "AAEC"), list(2, "ZZ+/=")};
    const std::string text = backForwardListsJson(written);
    // Each element is an object with an integer "id" and the list as text under "back_forward".
    EXPECT_EQ(text, R"([{"id":4,"back_forward":"AAEC"},{"id":2,"back_forward":"ZZ+/="}])");
    auto read = readStoredBackForwardLists(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->elements, written);
    // complete() holds for this read, in which no element was skipped.
    EXPECT_TRUE(read->complete());

    // Cases: a repeated id keeps its first element and skips the second. A text id, a missing list
    // and an empty list are each skipped. A fractional id, a non-text list and a non-object are
    // skipped while a valid element after them is still read.
    const struct {
        const char* text;
        std::vector<std::int64_t> ids;
        std::size_t skipped;
    } cases[] = {
        {R"([])", {}, 0},
        {R"([{"id":1,"back_forward":"a"},{"id":1,"back_forward":"b"}])", {1}, 1},
        {R"([{"id":"1","back_forward":"a"},{"id":2},{"id":3,"back_forward":""}])", {}, 3},
        {R"([{"id":1.5,"back_forward":"a"},{"id":2,"back_forward":7},[],{"id":3,"back_forward":"c"}])",
         {3},
         3},
    };
    for (const auto& c : cases) {
        auto lists = readStoredBackForwardLists(c.text);
        ASSERT_TRUE(lists) << c.text;
        std::vector<std::int64_t> ids;
        for (const TabBackForward& stored : lists->elements) {
            ids.push_back(stored.tabId);
        }
        EXPECT_EQ(ids, c.ids) << c.text;
        EXPECT_EQ(lists->skipped, c.skipped) << c.text;
    }
    // Text that is not an array, or is cut off, gives no result rather than an empty list.
    EXPECT_FALSE(readStoredBackForwardLists(R"({"id":1})"));
    EXPECT_FALSE(readStoredBackForwardLists("[{"));
}
