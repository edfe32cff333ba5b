/*
 * Writes and reads the tabs' stored back/forward lists as one JSON array, each element pairing a
 * tab id with its list text. Reading parses the whole text as a tree. It keeps each element that
 * readElement accepts and whose id is new, and counts the rest as skipped.
 */
#include "core/stored_back_forward_lists.h"

#include <nlohmann/json.hpp>
#include <unordered_set>

namespace quillfern {
namespace {

// One stored element, none when it is not in the stored form.
std::optional<TabBackForward> readElement(const nlohmann::json& element) {
    if (!element.is_object()) {
        return std::nullopt;
    }
    auto id = element.find("id");
    auto list = element.find("back_forward");
    if (id == element.end() || !id->is_number_integer() || list == element.end() ||
        !list->is_string()) {
        return std::nullopt;
    }
    // The list text is opaque here; only its length is checked, so a text of exactly tabLimit
    // bytes is kept and an empty one is skipped.
    const auto& text = list->get_ref<const std::string&>();
    if (text.empty() || text.size() > TabBackForwardLists::tabLimit) {
        return std::nullopt;
    }
    return TabBackForward{.tabId = id->get<std::int64_t>(),
                          .list = std::make_shared<const std::string>(text)};
}

}  // namespace

std::string backForwardListsJson(const std::vector<TabBackForward>& lists) {
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const TabBackForward& tab : lists) {
        json.push_back({{"id", tab.tabId}, {"back_forward", *tab.list}});
    }
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<StoredList<TabBackForward>> readStoredBackForwardLists(std::string_view text) {
    // With exceptions off, bad JSON parses to a discarded value that is_array rejects, so
    // malformed text and a non-array both give none.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_array()) {
        return std::nullopt;
    }
    StoredList<TabBackForward> stored;
    std::unordered_set<std::int64_t> ids;
    for (const nlohmann::json& element : json) {
        std::optional<TabBackForward> tab = readElement(element);
        // The first element with an id wins: ids 4, 4, 7 leave two elements and one skipped. An
        // invalid element never reserves its id.
        if (!tab || !ids.insert(tab->tabId).second) {
            ++stored.skipped;
            continue;
        }
        stored.elements.push_back(std::move(*tab));
    }
    return stored;
}

}  // namespace quillfern
