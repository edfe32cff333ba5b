#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillfern {

// One bookmark, history or download record: text keys mapped to text values, kept in the order
// the keys were first set, which is the order they are stored and sent in.
class Entry {
  public:
    Entry() = default;
    Entry(std::initializer_list<std::pair<std::string, std::string>> members);

    // The value under `key`, or null when the entry has no such key.
    const std::string* find(std::string_view key) const;
    // The value under `key`, or `fallback` when absent.
    std::string value(std::string_view key, std::string_view fallback = "") const;
    bool has(std::string_view key) const { return find(key) != nullptr; }
    // Replaces the value of an existing key in place, or appends the key at the end.
    void set(std::string_view key, std::string value);

    const std::vector<std::pair<std::string, std::string>>& members() const { return _members; }
    bool operator==(const Entry&) const = default;

    nlohmann::ordered_json toJson() const;
    // An object whose values are all texts; anything else gives none.
    static std::optional<Entry> fromJson(const nlohmann::ordered_json& json);

  private:
    std::vector<std::pair<std::string, std::string>> _members;
};

using EntryList = std::vector<Entry>;

}  // namespace quillfern
