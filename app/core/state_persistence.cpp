#include "core/state_persistence.h"

#include <cstddef>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "async/lifetime.h"
#include "core/browser_home_state.h"
#include "core/entry_list_json.h"
#include "core/stored_list_reader.h"
#include "platform/background_call.h"

namespace quillfern {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t storedHistoryLimit = 300;
constexpr std::size_t storedDownloadLimit = 100;

// Texts are UTF-8 already; a stray invalid byte is stored as U+FFFD rather than failing the
// whole write and with it every later one.
std::string tabsJson(const std::vector<BrowserTab>& tabs) {
    Json json = Json::array();
    for (const BrowserTab& tab : tabs) {
        json.push_back(tab.toJson());
    }
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

EntryList newest(const EntryList& entries, std::size_t limit) {
    return EntryList(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(
                                                            std::min(limit, entries.size())));
}

std::vector<PreferenceWrite> writesOf(const StateSnapshot& snapshot, std::string bookmarks,
                                      std::string history, std::string downloads) {
    std::vector<PreferenceWrite> writes;
    writes.push_back({"tabs", tabsJson(snapshot.tabs)});
    writes.push_back({"bookmarks", std::move(bookmarks)});
    writes.push_back({"history", std::move(history)});
    writes.push_back({"downloads", std::move(downloads)});
    writes.push_back({"search_engine", snapshot.searchEngine});
    writes.push_back({"ad_block", snapshot.adBlock});
    return writes;
}

// Throws PreferenceTypeError when the key holds no text.
std::string storedText(const PreferenceStore& store, std::string_view key) {
    return store.getString(key).value_or("[]");
}

void append(EntryList& list, EntryList&& restored) {
    if (list.empty()) {
        list = std::move(restored);
    } else {
        list.insert(list.end(), std::make_move_iterator(restored.begin()),
                    std::make_move_iterator(restored.end()));
    }
}

}  // namespace

// The four list texts as stored; a list not stored reads as empty.
struct StatePersistence::StoredTexts {
    std::string tabs;
    std::string bookmarks;
    std::string history;
    std::string downloads;
};

// The two settings as stored; reading stops at the first one of another type, which with all
// after it keeps its initial value.
struct StatePersistence::StoredSettings {
    std::optional<std::string> searchEngine;
    std::optional<bool> adBlock;
};

// The lists as far as they are taken over: a malformed element ends its list, and every later
// list and the settings are left as they are.
struct StatePersistence::RestoredLists {
    std::vector<BrowserTab> tabs;
    EntryList bookmarks;
    // A copy of `bookmarks` made off the main loop, for the snapshots to share: the first
    // persist after a restore then compares the list with it instead of copying it.
    std::shared_ptr<const EntryList> bookmarksCopy;
    EntryList history;
    EntryList downloads;
    // Every list was read to its end, so the settings are taken over too.
    bool complete = false;
};

// All four texts are decoded before anything is taken over, so a text that is no JSON array
// restores nothing at all. A pure function of the texts: it runs off the main loop.
std::optional<StatePersistence::RestoredLists> StatePersistence::decode(const StoredTexts& texts) {
    auto tabs = readStoredTabs(texts.tabs);
    auto bookmarks = readStoredEntries(texts.bookmarks);
    auto history = readStoredEntries(texts.history);
    auto downloads = readStoredEntries(texts.downloads);
    if (!tabs || !bookmarks || !history || !downloads) {
        return std::nullopt;
    }
    RestoredLists lists;
    lists.tabs = std::move(tabs->elements);
    if (!tabs->complete) {
        return lists;
    }
    lists.bookmarks = std::move(bookmarks->elements);
    lists.bookmarksCopy = std::make_shared<const EntryList>(lists.bookmarks);
    if (!bookmarks->complete) {
        return lists;
    }
    lists.history = std::move(history->elements);
    if (!history->complete) {
        return lists;
    }
    lists.downloads = std::move(downloads->elements);
    lists.complete = downloads->complete;
    return lists;
}

StateSnapshot StatePersistence::snapshot(const BrowserHomeState& state,
                                         const std::shared_ptr<const EntryList>& previous) {
    // Comparing costs a fraction of copying: no allocation, and most changes end early.
    StateSnapshot snapshot{.bookmarks = previous && *previous == state.bookmarks
                                            ? previous
                                            : std::make_shared<const EntryList>(state.bookmarks),
                           .history = newest(state.history, storedHistoryLimit),
                           .downloads = newest(state.downloads, storedDownloadLimit),
                           .searchEngine = state.searchEngine,
                           .adBlock = state.adBlock};
    for (const BrowserTab& tab : state.tabList().tabs()) {
        if (!tab.isPrivate) {
            snapshot.tabs.push_back(tab);
        }
    }
    return snapshot;
}

std::vector<PreferenceWrite> StatePersistence::writes(const StateSnapshot& snapshot) {
    return writesOf(snapshot, entryListJson(*snapshot.bookmarks, snapshot.bookmarks->size()),
                    entryListJson(snapshot.history, snapshot.history.size()),
                    entryListJson(snapshot.downloads, snapshot.downloads.size()));
}

Task<void> StatePersistence::restore(BrowserHomeState& state, const PreferenceStore& store) {
    StoredTexts texts;
    try {
        texts = StoredTexts{.tabs = storedText(store, "tabs"),
                            .bookmarks = storedText(store, "bookmarks"),
                            .history = storedText(store, "history"),
                            .downloads = storedText(store, "downloads")};
    } catch (const std::exception&) {
        co_return;
    }
    StoredSettings settings;
    try {
        settings.searchEngine = store.getString("search_engine").value_or("Google");
        settings.adBlock = store.getBool("ad_block").value_or(true);
    } catch (const std::exception&) {
    }

    LifetimeWatch watch = state._lifetime.watch();
    // A named job rather than a temporary inside co_await (see backgroundCall).
    std::function<std::optional<RestoredLists>()> decoding = [texts = std::move(texts)] {
        return decode(texts);
    };
    std::optional<RestoredLists> lists = co_await backgroundCall(std::move(decoding));
    if (!lists || !watch.alive()) {
        co_return;
    }
    state.update([&] { takeOver(state, std::move(*lists), settings); });
}

void StatePersistence::takeOver(BrowserHomeState& state, RestoredLists lists,
                                const StoredSettings& settings) {
    // After a malformed tab the tabs read before it stay, or the blank tab when there were
    // none, so the window always has a current tab.
    if (!lists.tabs.empty()) {
        state._tabs.replace(std::move(lists.tabs));
        // The current tab is another one now; its page will get a view of its own.
        state.webController = nullptr;
        state.address.setText(state.tab().url);
    }
    const bool bookmarksWereEmpty = state.bookmarks.empty();
    append(state.bookmarks, std::move(lists.bookmarks));
    if (bookmarksWereEmpty && lists.bookmarksCopy && !state._snapshotBookmarks) {
        // The list is exactly the copy now; a persist still compares before it shares it.
        state._snapshotBookmarks = std::move(lists.bookmarksCopy);
    }
    append(state.history, std::move(lists.history));
    append(state.downloads, std::move(lists.downloads));
    if (!lists.complete || !settings.searchEngine) {
        return;
    }
    state.searchEngine = *settings.searchEngine;
    if (settings.adBlock) {
        state.adBlock = *settings.adBlock;
    }
}

}  // namespace quillfern
