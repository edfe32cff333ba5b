/*
 * Tests AddressSuggestions, which builds the rows shown under the address bar from typed text and
 * a SuggestionSources over tabs, bookmarks and history. The first row is what Return would open,
 * either a search or an address. It is followed by matching other tabs, live bookmarks and history
 * without repeats, with at most kMaxRows in all. Every typed word must occur, with case, width and
 * letters like sharp s folded. One instance keeps its folded lists between calls and reads them
 * again only after listsChanged, and after any edit it must find what a fresh instance finds.
 */
#include "core/address_suggestions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillfern {
namespace {

using Kind = AddressSuggestion::Kind;

// What a row shows in a compact form: kind letter and address.
std::string describe(const AddressSuggestion& row) {
    // Indexed by the numeric value of Kind, so this order has to follow the enum: search, address,
    // tab, bookmark, history.
    static constexpr const char* letters[] = {"S", "A", "T", "B", "H"};
    return std::string(letters[static_cast<int>(row.kind)]) + " " + row.url;
}

struct Profile {
    // Tab 1 is the current one, tab 3 is blank and tab 4 is private; the expected rows leave out
    // the first two and offer the private one.
    std::vector<BrowserTab> tabs = {
        {.id = 1, .url = "https://current.example/rust", .title = "Current Rust page"},
        {.id = 2, .url = "https://docs.rs/", .title = "Docs.rs – Rust crates"},
        {.id = 3, .url = "", .title = ""},
        {.id = 4,
         .url = "https://private.example/",
         .title = "Private rust notes",
         .isPrivate = true},
    };
    // A deletion mark, a sharp s and a full-width title, an address already open in a tab, and an
    // entry without a url each exercise one filter.
    EntryList bookmarks = {
        {{"title", "Rust Book"}, {"url", "https://doc.rust-lang.org/book/"}},
        {{"title", "Old rust forum"}, {"url", "https://forum.example/rust"}, {"deleted", "true"}},
        {{"title", "Straße und Weg"}, {"url", "https://strasse.example/"}},
        {{"title", "Docs.rs again"}, {"url", "https://docs.rs/"}},
        {{"title", "ＦＵＬＬ width page"}, {"url", "https://full.example/"}},
        {{"title", "No address"}},
    };
    // The first entry repeats a bookmark and must appear only once, as the bookmark.
    EntryList history = {
        {{"title", "Rust Book"}, {"url", "https://doc.rust-lang.org/book/"}},
        {{"title", "Rust by example"}, {"url", "https://doc.rust-lang.org/rust-by-example/"}},
        {{"title", "Ferris"}, {"url", "https://rustacean.net/"}},
        {{"title", "Погода в Москве"}, {"url", "https://weather.example/moscow"}},
    };

    // Each call gives sources over the lists as they are now, with tab 1 as current; the engine
    // name decides the search row's address.
    SuggestionSources sources(std::string_view engine = "Google") const {
        return {.searchEngine = engine,
                .tabs = tabs,
                .currentTabId = 1,
                .bookmarks = bookmarks,
                .history = history};
    }
};

std::vector<std::string> rowsFor(std::string_view text, const Profile& profile,
                                 std::string_view engine = "Google") {
    // A new instance for each call, so no folded lists carry over between calls.
    AddressSuggestions suggestions;
    std::vector<std::string> rows;
    for (const auto& row : suggestions.suggest(text, profile.sources(engine))) {
        rows.push_back(describe(row));
    }
    return rows;
}

struct Case {
    const char* name;
    const char* typed;
    std::vector<std::string> rows;
};

TEST(AddressSuggestions, RowsInOrderForTypedText) {
    const Profile profile;
    const std::vector<Case> cases = {
        {"only white space offers nothing", "   ", {}},
        {"the typed search comes first, then other tabs (private included, current and blank "
         "ones left out), bookmarks (deletion marks never), history without repeats",
         "rust",
         {"S https://www.google.com/search?q=rust", "T https://docs.rs/",
          "T https://private.example/", "B https://doc.rust-lang.org/book/",
          "H https://doc.rust-lang.org/rust-by-example/", "H https://rustacean.net/"}},
        {"every word must occur, in the title or in the address",
         "rust example",
         {"S https://www.google.com/search?q=rust+example", "T https://private.example/",
          "H https://doc.rust-lang.org/rust-by-example/"}},
        {"case does not matter",
         "RUST BOOK",
         {"S https://www.google.com/search?q=RUST+BOOK", "B https://doc.rust-lang.org/book/"}},
        {"a domain is opened as an address, and not repeated below",
         "docs.rs",
         {"A https://docs.rs", "T https://docs.rs/"}},
        {"sharp s folds to ss",
         "STRASSE",
         {"S https://www.google.com/search?q=STRASSE", "B https://strasse.example/"}},
        {"full-width letters meet ASCII ones",
         "full",
         {"S https://www.google.com/search?q=full", "B https://full.example/"}},
        {"Cyrillic folds too",
         "ПОГОДА",
         {"S https://www.google.com/search?q=%D0%9F%D0%9E%D0%93%D0%9E%D0%94%D0%90",
          "H https://weather.example/moscow"}},
        {"nothing matches: only the typed text",
         "zebra",
         {"S https://www.google.com/search?q=zebra"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowsFor(c.typed, profile), c.rows);
    }
}

TEST(AddressSuggestions, TheFirstRowIsWhatReturnWouldOpen) {
    const Profile profile;
    AddressSuggestions suggestions;
    auto bing = suggestions.suggest("two words", profile.sources("Bing"));
    ASSERT_FALSE(bing.empty());
    // The search row's title is the typed text itself, and its url is the engine's search address.
    EXPECT_EQ(bing[0], (AddressSuggestion{.kind = Kind::search,
                                          .title = "two words",
                                          .url = "https://www.bing.com/search?q=two+words"}));
    // The full-width colon and the spaces resolve as resolveAddress does, giving an http loopback
    // address as the first row.
    auto local = suggestions.suggest(" localhost：8080/x ", profile.sources());
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(local[0].kind, Kind::address);
    EXPECT_EQ(local[0].url, "http://localhost:8080/x");
}

TEST(AddressSuggestions, AtMostEightRowsNewestFirst) {
    Profile profile;
    profile.bookmarks.clear();
    // Twenty matching bookmarks, more than the rows can hold.
    for (int i = 0; i < 20; ++i) {
        profile.bookmarks.push_back({{"title", "Page " + std::to_string(i)},
                                     {"url", "https://p" + std::to_string(i) + ".example/"}});
    }
    AddressSuggestions suggestions;
    auto rows = suggestions.suggest("page", profile.sources());
    // The search row takes the first place, and bookmarks follow in list order from p0, so the
    // last row shown is p6.
    ASSERT_EQ(rows.size(), AddressSuggestions::kMaxRows);
    EXPECT_EQ(rows[1].url, "https://p0.example/");
    EXPECT_EQ(rows[7].url, "https://p6.example/");
}

TEST(AddressSuggestions, ListsAreReadAgainOnlyWhenSaidToHaveChanged) {
    Profile profile;
    AddressSuggestions suggestions;
    // No source mentions kiwi, so only the search row appears.
    EXPECT_EQ(suggestions.suggest("kiwi", profile.sources()).size(), 1u);
    profile.bookmarks.insert(profile.bookmarks.begin(),
                             Entry{{"title", "Kiwi"}, {"url", "https://kiwi.example/"}});
    // listsChanged is what makes the instance read the edited bookmarks.
    suggestions.listsChanged();
    auto rows = suggestions.suggest("kiwi", profile.sources());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].url, "https://kiwi.example/");
    // A bookmark that sync marks as deleted in place disappears on the next read.
    profile.bookmarks[0].set("deleted", "true");
    suggestions.listsChanged();
    EXPECT_EQ(suggestions.suggest("kiwi", profile.sources()).size(), 1u);
}

// The lists are read again by reusing what was folded for entries that did not change; after
// any edit, what is found must be what a first read finds.
TEST(AddressSuggestions, AReadAfterEditsFindsWhatAFirstReadFinds) {
    auto page = [](const std::string& name) {
        return Entry{{"title", "Fern " + name}, {"url", "https://" + name + ".example/"}};
    };
    const EntryList before = {page("a"), page("b"), page("c"), page("d"), page("e")};
    const struct {
        const char* name;
        EntryList after;
    } cases[] = {
        {"added at the front",
         {page("new"), page("a"), page("b"), page("c"), page("d"), page("e")}},
        {"removed in the middle", {page("a"), page("b"), page("d"), page("e")}},
        {"changed in place", {page("a"), page("b"), page("x"), page("d"), page("e")}},
        {"two removed", {page("a"), page("d"), page("e")}},
        {"reordered", {page("e"), page("d"), page("c"), page("b"), page("a")}},
        {"emptied", {}},
    };
    Profile profile;
    // A single tab that is the current one and no history, so only bookmarks can produce rows.
    profile.tabs = {{.id = 1}};
    profile.history.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reads the original list once, then the edited one after listsChanged, reusing what it
        // folded before.
        AddressSuggestions reused;
        profile.bookmarks = before;
        reused.suggest("fern", profile.sources());
        profile.bookmarks = c.after;
        reused.listsChanged();
        // A fresh instance reads the edited list for the first time and serves as the reference.
        AddressSuggestions first;
        // Texts that match every entry, only the changed entry, two words, and a domain that
        // becomes an address row.
        for (const char* typed : {"fern", "x", "fern e", "d.example"}) {
            EXPECT_EQ(reused.suggest(typed, profile.sources()),
                      first.suggest(typed, profile.sources()))
                << typed;
        }
    }
}

}  // namespace
}  // namespace quillfern
