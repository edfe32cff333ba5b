#include "core/state_persistence.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "core/browser_home_state.h"
#include "core/entry_list_json.h"

namespace quillfern {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t storedHistoryLimit = 300;
constexpr std::size_t storedDownloadLimit = 100;

// Stored data that is not in the form written here; ends the reading where it is met.
class MalformedStoredState : public std::runtime_error {
  public:
    MalformedStoredState() : std::runtime_error("stored state is malformed") {}
};

// Texts are UTF-8 already; a stray invalid byte is stored as U+FFFD rather than failing the
// whole write and with it every later one.
std::string jsonText(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json storedArray(const PreferenceStore& store, std::string_view key) {
    Json json = Json::parse(store.getString(key).value_or("[]"));
    if (!json.is_array()) {
        throw MalformedStoredState();
    }
    return json;
}

// A tab id as stored: an integer, or a number whose fractional part is dropped. Numbers that no
// 64-bit id can hold are malformed rather than silently clamped.
std::int64_t tabId(const Json& id) {
    if (id.is_number_integer()) {
        if (id.is_number_unsigned() &&
            id.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            throw MalformedStoredState();
        }
        return id.get<std::int64_t>();
    }
    if (id.is_number_float()) {
        double whole = std::trunc(id.get<double>());
        // -2^63 is exact as a double; 2^63 is the first value beyond the range.
        if (!std::isfinite(whole) || whole < -9223372036854775808.0 ||
            whole >= 9223372036854775808.0) {
            throw MalformedStoredState();
        }
        return static_cast<std::int64_t>(whole);
    }
    throw MalformedStoredState();
}

std::string optionalText(const Json& object, std::string_view key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return "";
    }
    if (!found->is_string()) {
        throw MalformedStoredState();
    }
    return found->get<std::string>();
}

BrowserTab storedTab(const Json& element) {
    if (!element.is_object()) {
        throw MalformedStoredState();
    }
    auto id = element.find("id");
    if (id == element.end()) {
        throw MalformedStoredState();
    }
    return BrowserTab{.id = tabId(*id),
                      .url = optionalText(element, "url"),
                      .title = optionalText(element, "title")};
}

// Each stored tab, in order; a malformed one ends the list there. Ids must stay unique and
// leave room for the next one.
std::vector<BrowserTab> storedTabs(const Json& array, std::exception_ptr& failure) {
    std::vector<BrowserTab> tabs;
    std::unordered_set<std::int64_t> ids;
    try {
        for (const Json& element : array) {
            BrowserTab tab = storedTab(element);
            if (tab.id == INT64_MAX || !ids.insert(tab.id).second) {
                throw MalformedStoredState();
            }
            tabs.push_back(std::move(tab));
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    return tabs;
}

void appendEntries(const Json& array, EntryList& list) {
    for (const Json& element : array) {
        auto entry = Entry::fromJson(element);
        if (!entry) {
            throw MalformedStoredState();
        }
        list.push_back(std::move(*entry));
    }
}

}  // namespace

std::vector<PreferenceWrite> StatePersistence::writes(const BrowserHomeState& state) {
    Json tabs = Json::array();
    for (const BrowserTab& tab : state.tabList().tabs()) {
        if (!tab.isPrivate) {
            tabs.push_back(tab.toJson());
        }
    }
    std::vector<PreferenceWrite> writes;
    writes.push_back({"tabs", jsonText(tabs)});
    writes.push_back({"bookmarks", entryListJson(state.bookmarks, state.bookmarks.size())});
    writes.push_back({"history", entryListJson(state.history, storedHistoryLimit)});
    writes.push_back({"downloads", entryListJson(state.downloads, storedDownloadLimit)});
    writes.push_back({"search_engine", state.searchEngine});
    writes.push_back({"ad_block", state.adBlock});
    return writes;
}

void StatePersistence::takeOverTabs(BrowserHomeState& state, const nlohmann::ordered_json& stored) {
    std::exception_ptr failure;
    std::vector<BrowserTab> tabs = storedTabs(stored, failure);
    // After a malformed element the tabs read before it stay, or the blank tab when there were
    // none, so the window always has a current tab.
    if (!tabs.empty()) {
        state._tabs.replace(std::move(tabs));
        // The current tab is another one now; its page will get a view of its own.
        state.webController = nullptr;
        state.address.setText(state.tab().url);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void StatePersistence::readInto(BrowserHomeState& state, const PreferenceStore& store) {
    // All four lists are decoded before anything is taken over, so text that is no JSON array
    // restores nothing at all.
    Json tabs, bookmarks, history, downloads;
    try {
        tabs = storedArray(store, "tabs");
        bookmarks = storedArray(store, "bookmarks");
        history = storedArray(store, "history");
        downloads = storedArray(store, "downloads");
    } catch (const std::exception&) {
        return;
    }
    state.update([&] {
        try {
            if (!tabs.empty()) {
                takeOverTabs(state, tabs);
            }
            appendEntries(bookmarks, state.bookmarks);
            appendEntries(history, state.history);
            appendEntries(downloads, state.downloads);
            state.searchEngine = store.getString("search_engine").value_or("Google");
            state.adBlock = store.getBool("ad_block").value_or(true);
        } catch (const std::exception&) {
            // What was taken over so far stays; the rest keeps its initial values.
        }
    });
}

}  // namespace quillfern
