/*
 * Converts between the window state and the preference store's keyed values. Writing turns a
 * snapshot into one write per key: JSON texts for the lists and plain values for the two settings.
 * Reading first takes the stored values as shared pointers (storedLists, storedSettings), and
 * decode then parses each list on its own. A mistyped or damaged value becomes a StoredFault
 * naming its key, never an error, and yields an empty list or no setting.
 */
#include "core/state_persistence.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/entry_list_json.h"
#include "core/stored_back_forward_lists.h"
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

// Names the alternative a PreferenceValue holds, for the fault messages.
struct TypeName {
    const char* operator()(const std::string&) const { return "a text"; }
    const char* operator()(bool) const { return "a boolean"; }
    const char* operator()(std::int64_t) const { return "an integer"; }
};

// A boolean stored under "search_engine" with wanted "a text" gives "holds a boolean instead of a
// text".
std::string wrongType(const PreferenceValue& value, std::string_view wanted) {
    return "holds " + std::string(std::visit(TypeName{}, value)) + " instead of " +
           std::string(wanted);
}

// Reads one stored list with `read`; a fault of the value is added to `faults`.
template <typename Element, typename Read>
std::vector<Element> readList(std::string_view key, const PreferenceValue* value, Read read,
                              std::vector<StoredFault>& faults) {
    // An absent key is no fault; the list simply reads empty.
    if (value == nullptr) {
        return {};
    }
    const auto* text = std::get_if<std::string>(value);
    if (text == nullptr) {
        faults.push_back({std::string(key), wrongType(*value, "a JSON text")});
        return {};
    }
    auto list = read(*text);
    if (!list) {
        // Json::accept only validates, which tells the two failures apart: "{}" is valid JSON but
        // no array, while "[1," is not valid JSON.
        faults.push_back(
            {std::string(key), Json::accept(*text) ? "is not a JSON array" : "is not valid JSON"});
        return {};
    }
    // The elements that were read are still returned. With 2 read and 1 skipped, the fault reads
    // "has 1 of 3 elements not in the stored form".
    if (!list->complete()) {
        const std::size_t count = list->elements.size() + list->skipped;
        faults.push_back({std::string(key), "has " + std::to_string(list->skipped) + " of " +
                                                std::to_string(count) +
                                                " elements not in the stored form"});
    }
    return std::move(list->elements);
}

// A setting of the type it should be; another type is a fault and gives none.
template <typename T>
std::optional<T> readSetting(const PreferenceStore& store, std::string_view key,
                             std::string_view wanted, std::vector<StoredFault>& faults) {
    std::shared_ptr<const PreferenceValue> value = store.getSharedValue(key);
    if (!value) {
        return std::nullopt;
    }
    // Only the exact alternative counts, so an integer 1 under "ad_block" is a fault, not true.
    if (const T* typed = std::get_if<T>(value.get())) {
        return *typed;
    }
    faults.push_back({std::string(key), wrongType(*value, wanted)});
    return std::nullopt;
}

}  // namespace

// Built once on the first call; the order matches the writes below.
const std::vector<std::string>& StatePersistence::keys() {
    static const std::vector<std::string> keys = {"tabs",
                                                  "bookmarks",
                                                  "history",
                                                  "downloads",
                                                  "search_engine",
                                                  "ad_block",
                                                  std::string(TabBackForwardLists::storedKey)};
    return keys;
}

std::vector<PreferenceWrite> StatePersistence::writes(const StateSnapshot& snapshot,
                                                      bool withBookmarks) {
    std::vector<PreferenceWrite> writes;
    writes.push_back({"tabs", tabsJson(snapshot.tabs)});
    // Only the bookmarks key depends on the flag; the other six are always written, and
    // snapshot.bookmarks is dereferenced only when it is.
    if (withBookmarks) {
        writes.push_back(
            {"bookmarks", entryListJson(*snapshot.bookmarks, snapshot.bookmarks->size())});
    }
    writes.push_back({"history", entryListJson(snapshot.history, snapshot.history.size())});
    writes.push_back({"downloads", entryListJson(snapshot.downloads, snapshot.downloads.size())});
    writes.push_back({"search_engine", snapshot.searchEngine});
    writes.push_back({"ad_block", snapshot.adBlock});
    writes.push_back(
        {std::string(TabBackForwardLists::storedKey), backForwardListsJson(snapshot.backForward)});
    return writes;
}

// Takes the shared values only, with no parsing; decode does that work.
StoredLists StatePersistence::storedLists(const PreferenceStore& store) {
    return StoredLists{.tabs = store.getSharedValue("tabs"),
                       .bookmarks = store.getSharedValue("bookmarks"),
                       .history = store.getSharedValue("history"),
                       .downloads = store.getSharedValue("downloads"),
                       .backForward = store.getSharedValue(TabBackForwardLists::storedKey)};
}

// Each setting is read on its own, so a mistyped search engine still leaves ad_block read.
StoredSettings StatePersistence::storedSettings(const PreferenceStore& store) {
    StoredSettings settings;
    settings.searchEngine =
        readSetting<std::string>(store, "search_engine", "a text", settings.faults);
    settings.adBlock = readSetting<bool>(store, "ad_block", "a boolean", settings.faults);
    return settings;
}

RestoredLists StatePersistence::decode(const StoredLists& stored) {
    RestoredLists lists;
    lists.tabs = readList<BrowserTab>("tabs", stored.tabs.get(), readStoredTabs, lists.faults);
    lists.bookmarks =
        readList<Entry>("bookmarks", stored.bookmarks.get(), readStoredEntries, lists.faults);
    // Made from the list already decoded, so a damaged bookmark value gives an empty copy too.
    lists.bookmarksCopy = std::make_shared<const EntryList>(lists.bookmarks);
    lists.history =
        readList<Entry>("history", stored.history.get(), readStoredEntries, lists.faults);
    lists.downloads =
        readList<Entry>("downloads", stored.downloads.get(), readStoredEntries, lists.faults);
    // Elements here that repeat an earlier tab id are dropped by the reader and counted as
    // skipped.
    lists.backForward =
        readList<TabBackForward>(TabBackForwardLists::storedKey, stored.backForward.get(),
                                 readStoredBackForwardLists, lists.faults);
    return lists;
}

}  // namespace quillfern
