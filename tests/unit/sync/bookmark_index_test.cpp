// The index must answer exactly as the front-to-back scan it replaces, through any sequence of
// in-place replacements, id changes and appends.
#include "sync/bookmark_index.h"

#include <gtest/gtest.h>

#include <random>

using namespace quillfern;

namespace {

// Reference answer: the first entry carrying the id, whether it is a tombstone or not.
std::optional<std::size_t> scanForId(const EntryList& list, const std::string& id) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (const std::string* value = list[i].find("bookmark_id"); value && *value == id) {
            return i;
        }
    }
    return std::nullopt;
}

// The first entry with the URL whose deleted member is not "true"; an entry lacking deleted counts
// as live.
std::optional<std::size_t> scanForLiveUrl(const EntryList& list, const std::string& url) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string* value = list[i].find("url");
        if (value && *value == url && list[i].value("deleted") != "true") {
            return i;
        }
    }
    return std::nullopt;
}

// Few distinct ids and URLs, so that duplicates, tombstones and missing members are common.
class RandomEntries {
  public:
    // Seeded, so every seed replays the same entries and steps.
    explicit RandomEntries(unsigned seed) : _random(seed) {}

    std::string id() { return "id-" + std::to_string(pick(6)); }
    std::string url() { return "https://" + std::to_string(pick(6)) + ".example/"; }

    // Each member is left out one time in ten; deleted is "true" in one case of four, absent in
    // one and "false" in two.
    Entry entry() {
        Entry entry;
        if (pick(10) != 0) {
            entry.set("bookmark_id", id());
        }
        if (pick(10) != 0) {
            entry.set("url", url());
        }
        switch (pick(4)) {
            case 0:
                entry.set("deleted", "true");
                break;
            case 1:
                break;  // no "deleted": not a tombstone
            default:
                entry.set("deleted", "false");
        }
        return entry;
    }

    // Uniform from 0 to bound - 1. Callers pass a bound above zero, which is why the test picks a
    // position only in a non-empty list.
    std::size_t pick(std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(_random);
    }

  private:
    std::mt19937 _random;
};

void expectSameAsScan(const BookmarkIndex& index, const EntryList& list, RandomEntries& random) {
    // Eight probes drawn from the same six ids and six URLs hit both present and absent values.
    for (int probe = 0; probe < 8; ++probe) {
        const std::string id = random.id();
        const std::string url = random.url();
        ASSERT_EQ(index.firstWithId(id), scanForId(list, id)) << id;
        ASSERT_EQ(index.firstLiveWithUrl(url), scanForLiveUrl(list, url)) << url;
    }
}

}  // namespace

TEST(BookmarkIndex, AnswersAsAScanThroughRandomChanges) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomEntries random(seed);
        EntryList list;
        // Starts with 0 to 11 entries.
        for (std::size_t i = random.pick(12); i > 0; --i) {
            list.push_back(random.entry());
        }
        BookmarkIndex index(list);
        expectSameAsScan(index, list, random);
        for (int step = 0; step < 40; ++step) {
            // An empty list can only grow; otherwise the step replaces, re-ids or appends with
            // equal chances.
            const std::size_t kind = list.empty() ? 2 : random.pick(3);
            if (kind == 2) {
                list.push_back(random.entry());
                index.remember(list.size() - 1, list.back());
            } else {
                const std::size_t at = random.pick(list.size());
                // forget runs before the change, while the entry still holds what was indexed;
                // remember runs after it with the new content at the same position.
                index.forget(at, list[at]);
                if (kind == 0) {
                    list[at] = random.entry();
                } else {
                    list[at].set("bookmark_id", random.id());
                }
                index.remember(at, list[at]);
            }
            expectSameAsScan(index, list, random);
        }
    }
}

TEST(BookmarkIndex, AnEmptyTextIsAValueLikeAnyOther) {
    const EntryList list = {Entry{{"bookmark_id", ""}, {"url", ""}}, Entry{{"title", "none"}}};
    BookmarkIndex index(list);
    // The empty id and URL are found on entry 0; entry 1 has neither member.
    EXPECT_EQ(index.firstWithId(""), 0u);
    EXPECT_EQ(index.firstLiveWithUrl(""), 0u);
    EXPECT_EQ(index.firstWithId("x"), std::nullopt);
}
