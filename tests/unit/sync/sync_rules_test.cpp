// The engine's pure rules, case by case: the number rule, the address rule, the merge of one
// pulled bookmark or preference, and which local changes a cycle pushes in what form.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <utility>

#include "account/account_type_error.h"
#include "model/bookmark_entry.h"
#include "support/counting_random_source.h"
#include "sync/bookmark_completion.h"
#include "sync/bookmark_index.h"
#include "sync/bookmark_record.h"
#include "sync/pulled_changes.h"
#include "sync/push_selection.h"
#include "sync/sync_number.h"

using namespace quillfern;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* idA = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
constexpr const char* idB = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
constexpr const char* idC = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";
constexpr const char* idUpperA = "AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA";

// A bookmark entry as a merge writes it.
Entry bookmark(std::string id, std::string url, std::int64_t updatedAt, std::string title = "t",
               bool deleted = false) {
    return bookmarkEntry({.id = std::move(id),
                          .title = std::move(title),
                          .url = std::move(url),
                          .createdAt = "1",
                          .updatedAt = std::to_string(updatedAt),
                          .deleted = deleted});
}

Entry withMember(Entry entry, std::string key, std::string value) {
    entry.set(key, std::move(value));
    return entry;
}

Json pulled(std::string id, std::string url, std::int64_t updatedAt, bool deleted = false) {
    return {{"bookmark_id", std::move(id)},
            {"title", "pulled"},
            {"url", std::move(url)},
            {"folder_id", "f"},
            {"sort_order", 3},
            {"created_at", 1},
            {"updated_at", updatedAt},
            {"deleted", deleted}};
}

Json with(Json value, const std::string& key, Json member) {
    value[key] = std::move(member);
    return value;
}

Json without(Json value, const std::string& key) {
    value.erase(key);
    return value;
}

// The entry a merge makes from `pulled(...)`.
Entry merged(std::string id, std::string url, std::int64_t updatedAt, bool deleted = false) {
    return bookmarkEntry({.id = std::move(id),
                          .title = "pulled",
                          .url = std::move(url),
                          .folderId = "f",
                          .sortOrder = "3",
                          .createdAt = "1",
                          .updatedAt = std::to_string(updatedAt),
                          .deleted = deleted});
}

class SyncRulesTest : public ::testing::Test {
  protected:
    void mergeBookmark(const Json& value) {
        BookmarkIndex index(bookmarks);
        mergePulledBookmark(value, bookmarks, index);
    }
    SyncPreferenceValue readPreference(std::string_view name) const {
        return values.at(std::string(name));
    }

    EntryList bookmarks;
    std::map<std::string, SyncPreferenceValue> values{
        {"theme", std::string("dark")}, {"search_engine", std::string("bing")}, {"ad_block", true}};
};

}  // namespace

TEST(SyncNumber, ReadsSignedDecimalAndHexadecimalTextsWithinSixtyFourBits) {
    struct Case {
        std::optional<std::string> text;
        std::int64_t expected;
    };
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const Case cases[] = {
        {std::nullopt, 0},
        {"", 0},
        {"   ", 0},
        {"42", 42},
        {"007", 7},
        {"+42", 42},
        {"-42", -42},
        {" \t42\n ", 42},
        {"0x1F", 31},
        {"0x1f", 31},
        {"-0x10", -16},
        {"+0x10", 16},
        {"0X10", 0},
        {"0x", 0},
        {"+", 0},
        {"-", 0},
        {"+-1", 0},
        {"0x-1", 0},
        {"4 2", 0},
        {"42a", 0},
        {"1.5", 0},
        {"1e3", 0},
        {"1_000", 0},
        {"９", 0},
        {"9223372036854775807", max},
        {"9223372036854775808", 0},
        {"-9223372036854775808", min},
        {"-9223372036854775809", 0},
        {"0x7fffffffffffffff", max},
        {"0x8000000000000000", 0},
        {"-0x8000000000000000", min},
        {"0xffffffffffffffff", 0},
        {"99999999999999999999999", 0},
        {"1718000000000", 1'718'000'000'000},
    };
    for (const Case& c : cases) {
        const std::string* text = c.text ? &*c.text : nullptr;
        EXPECT_EQ(syncNumber(text), c.expected) << (c.text ? *c.text : "absent");
    }
}

TEST(SafeBookmarkUrl, AcceptsOnlyHttpAndHttpsWithAHostAndNoUserInformation) {
    struct Case {
        std::string url;
        bool safe;
    };
    const Case cases[] = {
        {"https://example.com:8443/a/b?q=1&r=2#part", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"https://[::1]:8080/", true},
        {"https://bücher.example/", true},
        {"example.com", false},
        {"/relative/path", false},
        {"", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/file", false},
        {"http://", false},
        {"http:///path", false},
        {"http:example.com", false},
        {"https://user@example.com/", false},
        {"https://user:secret@example.com/", false},
        {"https://@example.com/", false},
        {"https://example.com/%zz", false},
        {"https://example.com:99999/", false},
        {std::string("https://example.com/\0@evil", 27), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(safeBookmarkUrl(c.url), c.safe) << c.url;
    }
}

TEST(SafeBookmarkUrl, CountsLengthInUtf16CodeUnits) {
    const std::string start = "https://example.com/";
    const std::string longest = start + std::string(2048 - start.size(), 'a');
    EXPECT_TRUE(safeBookmarkUrl(longest));
    EXPECT_FALSE(safeBookmarkUrl(longest + "a"));
    // An emoji is two code units: 2,047 units then one emoji is 2,049.
    const std::string nearly = start + std::string(2047 - start.size(), 'a');
    EXPECT_TRUE(safeBookmarkUrl(nearly + "é"));
    EXPECT_FALSE(safeBookmarkUrl(nearly + "😀"));
}

TEST_F(SyncRulesTest, MergingOnePulledBookmark) {
    struct Case {
        const char* what;
        EntryList local;
        Json value;
        EntryList expected;
    };
    const Entry a = bookmark(idA, "https://a.example/", 100);
    const Entry b = bookmark(idB, "https://b.example/", 100);
    const Case cases[] = {
        {"an unknown id and URL is appended at the end",
         {a},
         pulled(idC, "https://c.example/", 200),
         {a, merged(idC, "https://c.example/", 200)}},
        {"a newer record for a bookmarked URL replaces it in place and brings its id",
         {a, b},
         pulled(idC, "https://b.example/", 200),
         {a, merged(idC, "https://b.example/", 200)}},
        {"an equal time keeps the local entry and only takes the pulled id",
         {a, bookmark(idB, "https://b.example/", 200)},
         pulled(idC, "https://b.example/", 200),
         {a, bookmark(idC, "https://b.example/", 200)}},
        {"a newer local entry with the same id stays",
         {bookmark(idA, "https://a.example/", 300)},
         pulled(idA, "https://x.example/", 200),
         {bookmark(idA, "https://a.example/", 300)}},
        {"a newer pulled entry with the same id replaces it; other members are dropped",
         {withMember(a, "note", "kept locally")},
         pulled(idA, "https://x.example/", 200),
         {merged(idA, "https://x.example/", 200)}},
        {"the id is matched before the URL",
         {a, b},
         pulled(idB, "https://a.example/", 200),
         {a, merged(idB, "https://a.example/", 200)}},
        {"the first entry with the id wins",
         {bookmark(idA, "https://x.example/", 100), bookmark(idA, "https://y.example/", 100)},
         pulled(idA, "https://z.example/", 200),
         {merged(idA, "https://z.example/", 200), bookmark(idA, "https://y.example/", 100)}},
        {"a newer deletion of a known id makes a tombstone with the pulled URL",
         {a, b},
         with(pulled(idA, "", 200, true), "title", ""),
         {Entry{{"bookmark_id", idA},
                {"title", ""},
                {"url", ""},
                {"folder_id", "f"},
                {"sort_order", "3"},
                {"created_at", "1"},
                {"updated_at", "200"},
                {"deleted", "true"}},
          b}},
        {"a deletion may carry an address that could not travel otherwise",
         {a},
         pulled(idA, "ftp://a.example/", 200, true),
         {merged(idA, "ftp://a.example/", 200, true)}},
        {"a deletion of an unknown id changes nothing, even for a bookmarked URL",
         {a},
         pulled(idC, "https://a.example/", 200, true),
         {a}},
        {"an older deletion of a known id only unifies the id",
         {bookmark(idA, "https://a.example/", 300)},
         pulled(idA, "", 200, true),
         {bookmark(idA, "https://a.example/", 300)}},
        {"a URL match skips tombstones",
         {bookmark(idA, "https://a.example/", 100, "t", true),
          bookmark(idB, "https://a.example/", 100)},
         pulled(idC, "https://a.example/", 200),
         {bookmark(idA, "https://a.example/", 100, "t", true),
          merged(idC, "https://a.example/", 200)}},
        {"a tombstone's URL is free for a new bookmark",
         {bookmark(idA, "https://a.example/", 900, "t", true)},
         pulled(idC, "https://a.example/", 200),
         {bookmark(idA, "https://a.example/", 900, "t", true),
          merged(idC, "https://a.example/", 200)}},
        {"a tombstone is still found by its id",
         {bookmark(idA, "https://a.example/", 100, "t", true)},
         pulled(idA, "https://a.example/", 200),
         {merged(idA, "https://a.example/", 200)}},
        {"upper-case hexadecimal ids are stored as received and match only their own case",
         {a},
         pulled(idUpperA, "https://u.example/", 200),
         {a, merged(idUpperA, "https://u.example/", 200)}},
        {"a local time that is no number counts as 0",
         {withMember(a, "updated_at", "soon")},
         pulled(idA, "https://a.example/", 1),
         {merged(idA, "https://a.example/", 1)}},
        {"a pulled time of 0 ties with a local time that is no number",
         {withMember(a, "updated_at", "soon")},
         pulled(idA, "https://x.example/", 0),
         {withMember(a, "updated_at", "soon")}},
        {"optional members fall back to their defaults",
         {},
         without(
             without(without(without(pulled(idC, "https://c.example/", 200), "title"), "folder_id"),
                     "sort_order"),
             "created_at"),
         {Entry{{"bookmark_id", idC},
                {"title", ""},
                {"url", "https://c.example/"},
                {"folder_id", ""},
                {"sort_order", "0"},
                {"created_at", "200"},
                {"updated_at", "200"},
                {"deleted", "false"}}}},
        {"optional members in other JSON types take their text form or the default",
         {},
         with(with(with(with(pulled(idC, "https://c.example/", 200), "title", 12), "folder_id",
                        true),
                   "sort_order", 1.5),
              "created_at", nullptr),
         {Entry{{"bookmark_id", idC},
                {"title", "12"},
                {"url", "https://c.example/"},
                {"folder_id", "true"},
                {"sort_order", "0"},
                {"created_at", "200"},
                {"updated_at", "200"},
                {"deleted", "false"}}}},
    };
    for (const Case& c : cases) {
        bookmarks = c.local;
        mergeBookmark(c.value);
        EXPECT_EQ(bookmarks, c.expected) << c.what;
    }
}

TEST_F(SyncRulesTest, PulledBookmarksThatFailACheckAreIgnored) {
    const Json good = pulled(idC, "https://c.example/", 200);
    const std::pair<const char*, Json> cases[] = {
        {"fractional time", with(good, "updated_at", 1.5)},
        {"time as text", with(good, "updated_at", "200")},
        {"time beyond 64 bits", with(good, "updated_at", 18'446'744'073'709'551'615ull)},
        {"no time", without(good, "updated_at")},
        {"deleted as text", with(good, "deleted", "false")},
        {"no deleted", without(good, "deleted")},
        {"id of 35 characters", with(good, "bookmark_id", std::string(idC).substr(1))},
        {"id of 37 characters", with(good, "bookmark_id", std::string(idC) + "c")},
        {"id with a non-hexadecimal letter",
         with(good, "bookmark_id", "gccccccc-cccc-4ccc-8ccc-cccccccccccc")},
        {"id as number", with(good, "bookmark_id", 1)},
        {"URL not a text", with(good, "url", nullptr)},
        {"no URL", without(good, "url")},
        {"unsafe URL", with(good, "url", "javascript:alert(1)")},
        {"user information", with(good, "url", "https://me@c.example/")},
    };
    const Entry a = bookmark(idA, "https://a.example/", 100);
    for (const auto& [what, value] : cases) {
        bookmarks = {a};
        mergeBookmark(value);
        EXPECT_EQ(bookmarks, EntryList{a}) << what;
    }
}

TEST_F(SyncRulesTest, MergingOnePulledPreference) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> localChangedAt;  // none: no entry (after a sign-in)
        Json value;
        std::optional<SyncPreferenceValue> applied;
        std::int64_t changedAtAfter;
    };
    auto preference = [](Json key, Json value, Json updatedAt) {
        return Json{{"key", std::move(key)},
                    {"value", std::move(value)},
                    {"updated_at", std::move(updatedAt)}};
    };
    const Case cases[] = {
        {"a newer theme is applied", 100, preference("theme", "light", 200), std::string("light"),
         200},
        {"a newer engine is applied", 100, preference("search_engine", "bing", 200),
         std::string("bing"), 200},
        {"a newer ad blocking flag is applied", 100, preference("ad_block", false, 200), false,
         200},
        {"an equal time keeps the local value", 200, preference("theme", "light", 200),
         std::nullopt, 200},
        {"an older time keeps the local value", 300, preference("theme", "light", 200),
         std::nullopt, 300},
        {"no local time counts as 0", std::nullopt, preference("theme", "dark", 1),
         std::string("dark"), 1},
        {"a time of 0 ties with no local time", std::nullopt, preference("theme", "dark", 0),
         std::nullopt, -1},
        {"an unknown theme", 100, preference("theme", "blue", 200), std::nullopt, 100},
        {"an unknown engine", 100, preference("search_engine", "Bing", 200), std::nullopt, 100},
        {"ad blocking as text", 100, preference("ad_block", "true", 200), std::nullopt, 100},
        {"a theme as boolean", 100, preference("theme", true, 200), std::nullopt, 100},
        {"a fractional time", 100, preference("theme", "light", 200.5), std::nullopt, 100},
        {"a time as text", 100, preference("theme", "light", "200"), std::nullopt, 100},
    };
    for (const Case& c : cases) {
        const std::string name = c.value["key"];
        PreferenceChangeTimes times;
        if (c.localChangedAt) {
            times[name] = *c.localChangedAt;
        }
        const auto pulled = mergePulledPreference(c.value, times);
        if (c.applied) {
            ASSERT_TRUE(pulled.has_value()) << c.what;
            EXPECT_EQ(pulled->name, name) << c.what;
            EXPECT_EQ(pulled->value, *c.applied) << c.what;
        } else {
            EXPECT_FALSE(pulled.has_value()) << c.what;
        }
        auto changedAt = times.find(name);
        if (c.changedAtAfter < 0) {
            EXPECT_EQ(changedAt, times.end()) << c.what;
        } else {
            ASSERT_NE(changedAt, times.end()) << c.what;
            EXPECT_EQ(changedAt->second, c.changedAtAfter) << c.what;
        }
    }
}

TEST(MergePulledPreference, IgnoresOtherNames) {
    PreferenceChangeTimes times{{"theme", 0}, {"search_engine", 0}, {"ad_block", 0}};
    for (Json key : {Json("locale"), Json("Theme"), Json(1), Json(nullptr)}) {
        EXPECT_FALSE(
            mergePulledPreference({{"key", key}, {"value", "dark"}, {"updated_at", 500}}, times))
            << key;
    }
    EXPECT_EQ(times.size(), 3u);
}

TEST_F(SyncRulesTest, APageMergesOnlyWellFormedRecordsOfEnabledKinds) {
    // Preference sync is off: no change times to merge into.
    std::vector<std::string> applied;
    const PulledPageTargets targets{
        .bookmarks = &bookmarks,
        .applyPreference = [&](std::string_view name, const SyncPreferenceValue&) {
            applied.emplace_back(name);
        }};
    const Json page = {
        {"changes",
         {{{"kind", "bookmark"}, {"value", pulled(idA, "https://a.example/", 200)}},
          {{"kind", "preference"},
           {"value", {{"key", "theme"}, {"value", "light"}, {"updated_at", 9}}}},
          {{"kind", "bookmark"}, {"value", "not an object"}},
          {{"kind", "folder"}, {"value", pulled(idB, "https://b.example/", 200)}},
          {{"value", pulled(idB, "https://b.example/", 200)}},
          "not a record",
          {{"kind", "bookmark"}, {"value", pulled(idC, "https://c.example/", 200)}}}}};
    mergePulledPage(page, targets);
    EXPECT_EQ(bookmarks, (EntryList{merged(idA, "https://a.example/", 200),
                                    merged(idC, "https://c.example/", 200)}));
    EXPECT_TRUE(applied.empty()) << "preference sync is off";

    for (const Json& empty : {Json::object(), Json{{"changes", nullptr}}}) {
        mergePulledPage(empty, targets);
    }
    EXPECT_EQ(bookmarks.size(), 2u);
    EXPECT_THROW(mergePulledPage({{"changes", Json::object({{"kind", "bookmark"}})}}, targets),
                 AccountTypeError);
    EXPECT_THROW(mergePulledPage({{"changes", "none"}}, targets), AccountTypeError);
}

TEST_F(SyncRulesTest, PushSelectionTakesChangesAfterTheLastPushUpToTheStamp) {
    PreferenceChangeTimes times{
        {"theme", 150},          // due
        {"search_engine", 100},  // pushed already
        {"ad_block", 201},       // after the stamp
    };
    const std::string longTitle = std::string(299, 'x') + "😀" + std::string(200, 'y');
    bookmarks = {
        bookmark(idA, "https://a.example/", 100),  // pushed already
        withMember(bookmark(idB, "https://b.example/", 101, longTitle), "sort_order", " 0x10 "),
        bookmark(idC, "https://c.example/", 200, "secret", true),
        bookmark(idA, "https://a.example/", 201),           // after the stamp (clock set back)
        bookmark(idB, "ftp://b.example/", 150),             // may not travel
        bookmark(idC, "ftp://c.example/", 150, "t", true),  // a deletion always travels
        Entry{{"title", "old"}, {"url", "https://old.example/"}, {"updated_at", "150"}},
    };
    test::CountingRandomSource random;
    completeBookmarks(bookmarks, 1'000'000, random);
    const auto records =
        duePushRecords({.bookmarks = &bookmarks,
                        .bookmarksPushedAt = 100,
                        .preferenceTimes = &times,
                        .preferencesPushedAt = 100,
                        .readPreference = [this](auto name) { return readPreference(name); }},
                       200);

    const Json expected = Json::array({
        {{"kind", "bookmark"},
         {"value",
          {{"bookmark_id", idB},
           {"title", std::string(299, 'x')},
           {"url", "https://b.example/"},
           {"folder_id", ""},
           {"sort_order", 16},
           {"created_at", 1},
           {"updated_at", 101},
           {"deleted", false}}}},
        {{"kind", "bookmark"},
         {"value",
          {{"bookmark_id", idC},
           {"title", ""},
           {"url", ""},
           {"folder_id", ""},
           {"sort_order", 0},
           {"created_at", 1},
           {"updated_at", 200},
           {"deleted", true}}}},
        {{"kind", "bookmark"},
         {"value",
          {{"bookmark_id", idC},
           {"title", ""},
           {"url", ""},
           {"folder_id", ""},
           {"sort_order", 0},
           {"created_at", 1},
           {"updated_at", 150},
           {"deleted", true}}}},
        {{"kind", "bookmark"},
         {"value",
          {{"bookmark_id", bookmarks[6].value("bookmark_id")},
           {"title", "old"},
           {"url", "https://old.example/"},
           {"folder_id", ""},
           {"sort_order", 6},
           {"created_at", 1'000'000},
           {"updated_at", 150},
           {"deleted", false}}}},
        {{"kind", "preference"},
         {"value", {{"key", "theme"}, {"value", "dark"}, {"updated_at", 150}}}},
    });
    EXPECT_EQ(Json(records).dump(1), expected.dump(1));
}

TEST_F(SyncRulesTest, TitlesArePushedAsTheirFirstThreeHundredCodeUnits) {
    const std::string cjk = "漢";
    std::string title;
    for (int i = 0; i < 500; ++i) {
        title += cjk;
    }
    bookmarks = {bookmark(idA, "https://a.example/", 150, title)};
    const auto records = duePushRecords({.bookmarks = &bookmarks}, 200);
    ASSERT_EQ(records.size(), 1u);
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        expected += cjk;
    }
    EXPECT_EQ(records[0]["value"]["title"], expected);
}
