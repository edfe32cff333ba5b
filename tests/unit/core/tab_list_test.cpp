/*
 * Exercises TabList, the window's ordered tabs with one current tab and a counter for the next id.
 * It covers adding, selecting, removing, replacing the whole list from stored tabs, and ids near
 * the top of the int64 range. A seeded random run of 5000 steps then repeats these operations,
 * with expectInvariants checked after each step.
 */
#include "core/tab_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>

using namespace quillfern;

namespace {

// Checks what the window relies on after every step: never empty, unique ids, exactly one
// current tab, and the next id above every id.
void expectInvariants(const TabList& list) {
    ASSERT_FALSE(list.tabs().empty());
    std::set<std::int64_t> ids;
    for (const BrowserTab& tab : list.tabs()) {
        EXPECT_TRUE(ids.insert(tab.id).second) << "duplicate id " << tab.id;
        EXPECT_LT(tab.id, list.nextTabId());
    }
    EXPECT_EQ(ids.count(list.currentTabId()), 1u);
    EXPECT_EQ(list.current().id, list.currentTabId());
}

std::vector<std::int64_t> ids(const TabList& list) {
    std::vector<std::int64_t> result;
    for (const BrowserTab& tab : list.tabs()) {
        result.push_back(tab.id);
    }
    return result;
}

}  // namespace

TEST(TabList, StartsWithOneBlankCurrentTab) {
    TabList list;
    expectInvariants(list);
    EXPECT_EQ(list.tabs(), (std::vector<BrowserTab>{BrowserTab{.id = 1}}));
    EXPECT_EQ(list.nextTabId(), 2);
}

// Removing current tab 2 makes its right-hand neighbour 3 current. Removing 3, now the last tab,
// passes the current role to the new last tab, 1.
TEST(TabList, ClosingPassesTheCurrentTabToItsRightHandNeighbourOrTheNewLast) {
    TabList list;     // A = 1
    list.add(false);  // B = 2
    list.add(false);  // C = 3
    list.select(2);
    auto removal = list.remove(2);
    EXPECT_TRUE(removal.removed && removal.currentChanged);
    EXPECT_EQ(list.currentTabId(), 3);
    removal = list.remove(3);
    EXPECT_TRUE(removal.currentChanged);
    EXPECT_EQ(list.currentTabId(), 1);
    EXPECT_EQ(ids(list), (std::vector<std::int64_t>{1}));
    expectInvariants(list);
}

// Tab 2, added last, is current, so removing tab 1 leaves the current tab unchanged.
TEST(TabList, ClosingAnotherTabKeepsTheCurrentOne) {
    TabList list;
    list.add(false);
    auto removal = list.remove(1);
    EXPECT_TRUE(removal.removed);
    EXPECT_FALSE(removal.currentChanged);
    EXPECT_EQ(list.currentTabId(), 2);
}

// After tab 1 and then private tab 2 are removed, the list is refilled with a blank normal tab
// under a fresh id of 3, not a reused one.
TEST(TabList, ClosingTheOnlyTabEvenAPrivateOneLeavesANewBlankNormalTab) {
    TabList list;
    list.add(true);
    list.remove(1);
    list.remove(2);
    ASSERT_EQ(list.tabs().size(), 1u);
    EXPECT_EQ(list.current(), (BrowserTab{.id = 3}));
    EXPECT_EQ(list.nextTabId(), 4);
}

TEST(TabList, UnknownIdsChangeNothing) {
    TabList list;
    list.add(false);
    EXPECT_FALSE(list.remove(42).removed);
    list.select(42);
    EXPECT_EQ(list.currentTabId(), 2);
    EXPECT_EQ(ids(list), (std::vector<std::int64_t>{1, 2}));
}

// The first tab, 7, becomes current and the next id is 40 + 1 = 41; negative ids are accepted.
// Each refused replace (empty list, repeated id, an id of INT64_MAX with no id above it) throws
// and leaves the list as it was, with 41 still current.
TEST(TabList, ReplacingMakesTheFirstCurrentAndContinuesAboveTheLargestId) {
    TabList list;
    list.replace({BrowserTab{.id = 7}, BrowserTab{.id = 40}, BrowserTab{.id = -3}});
    EXPECT_EQ(list.currentTabId(), 7);
    EXPECT_EQ(list.nextTabId(), 41);
    list.add(false);
    EXPECT_EQ(list.currentTabId(), 41);
    expectInvariants(list);

    EXPECT_THROW(list.replace({}), std::invalid_argument);
    EXPECT_THROW(list.replace({BrowserTab{.id = 1}, BrowserTab{.id = 1}}), std::invalid_argument);
    EXPECT_THROW(list.replace({BrowserTab{.id = INT64_MAX}}), std::invalid_argument);
    EXPECT_EQ(list.currentTabId(), 41);
}

// With INT64_MAX - 1 present, new tabs take the free ids 2, 3 and 4 instead of climbing past it,
// and the invariants still hold after each add.
TEST(TabList, IdsAtTheTopOfTheRangeNeverOverflowAndStayStorable) {
    TabList list;
    list.replace({BrowserTab{.id = 1}, BrowserTab{.id = INT64_MAX - 1}});
    for (int i = 0; i < 3; ++i) {
        list.add(false);
        expectInvariants(list);
    }
    EXPECT_EQ(ids(list), (std::vector<std::int64_t>{1, INT64_MAX - 1, 2, 3, 4}));
    list.remove(2);
    list.add(true);
    EXPECT_EQ(list.currentTabId(), 2) << "a freed id is reused";
    // What is stored must read back: the largest value is refused on restore.
    EXPECT_NO_THROW(TabList().replace(list.tabs()));
}

// Random sequences of operations, checked after every step.
TEST(TabList, KeepsItsInvariantsThroughAnySequence) {
    // A fixed seed makes each run, and any failure, repeat exactly. someId runs from 0 to
    // nextTabId inclusive, so it picks both existing and unknown ids.
    std::mt19937 random(20240611);
    TabList list;
    for (int step = 0; step < 5000; ++step) {
        std::int64_t someId =
            std::uniform_int_distribution<std::int64_t>(0, list.nextTabId())(random);
        // Remainders 2 and 3 both remove, so about half of the steps close a tab.
        switch (random() % 4) {
            case 0:
                list.add(random() % 2 == 0);
                // A new tab is appended at the end and made current.
                EXPECT_EQ(list.tabs().back().id, list.currentTabId());
                break;
            case 1:
                list.select(someId);
                break;
            default:
                list.remove(someId);
                break;
        }
        expectInvariants(list);
        // Stops at the first failing step and names it, instead of repeating the failure thousands
        // of times.
        if (HasFatalFailure() || HasNonfatalFailure()) {
            FAIL() << "after step " << step;
        }
    }
}
