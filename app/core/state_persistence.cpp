#include "core/state_persistence.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "core/entry_list_json.h"
#include "core/stored_list_reader.h"

namespace quillfern {
namespace {

using Json = nlohmann::ordered_json;

// Texts are UTF-8 already; a stray invalid byte is stored as U+FFFD rather than failing the
// whole write and with it every later one.
std::string tabsJson(const std::vector<BrowserTab>& tabs) {
    Json json = Json::array();
    for (const BrowserTab& tab : tabs) {
        json.push_back(tab.toJson());
    }
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::shared_ptr<const std::string> storedText(const PreferenceStore& store, std::string_view key) {
    std::shared_ptr<const std::string> text = store.getSharedString(key);
    return text ? text : std::make_shared<const std::string>("[]");
}

}  // namespace

std::vector<PreferenceWrite> StatePersistence::writes(const StateSnapshot& snapshot,
                                                      bool withBookmarks) {
    std::vector<PreferenceWrite> writes;
    writes.push_back({"tabs", tabsJson(snapshot.tabs)});
    if (withBookmarks) {
        writes.push_back(
            {"bookmarks", entryListJson(*snapshot.bookmarks, snapshot.bookmarks->size())});
    }
    writes.push_back({"history", entryListJson(snapshot.history, snapshot.history.size())});
    writes.push_back({"downloads", entryListJson(snapshot.downloads, snapshot.downloads.size())});
    writes.push_back({"search_engine", snapshot.searchEngine});
    writes.push_back({"ad_block", snapshot.adBlock});
    return writes;
}

StoredTexts StatePersistence::storedTexts(const PreferenceStore& store) {
    return StoredTexts{.tabs = storedText(store, "tabs"),
                       .bookmarks = storedText(store, "bookmarks"),
                       .history = storedText(store, "history"),
                       .downloads = storedText(store, "downloads")};
}

StoredSettings StatePersistence::storedSettings(const PreferenceStore& store) {
    StoredSettings settings;
    try {
        settings.searchEngine = store.getString("search_engine").value_or("Google");
        settings.adBlock = store.getBool("ad_block").value_or(true);
    } catch (const std::exception&) {
    }
    return settings;
}

std::optional<RestoredLists> StatePersistence::decode(const StoredTexts& texts) {
    auto tabs = readStoredTabs(*texts.tabs);
    auto bookmarks = readStoredEntries(*texts.bookmarks);
    auto history = readStoredEntries(*texts.history);
    auto downloads = readStoredEntries(*texts.downloads);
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

}  // namespace quillfern
