#pragma once

#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillfern {

// One bookmark, history or download record: text keys mapped to text values, kept in the order
// the keys were first set, which is the order they are stored and sent in.
//
// Copies share their members until one of them is changed, so a copy of a whole list (the
// snapshot a persist hands to its worker) costs a counter per entry instead of every text, and
// comparing a list with its copy ends at each entry's pointer. Members are never changed while
// another copy holds them, so a copy may be read on another thread while this one changes.
class Entry {
  public:
    Entry() = default;
    Entry(std::initializer_list<std::pair<std::string, std::string>> members);

    using Members = std::vector<std::pair<std::string, std::string>>;
    // The entry `set` would build from `members` one by one: a key given twice keeps its first
    // place and its last value. Takes them in one allocation instead of one per member.
    static Entry fromMembers(Members members);

    // The value under `key`, or null when the entry has no such key.
    const std::string* find(std::string_view key) const;
    // The value under `key`, or `fallback` when absent.
    std::string value(std::string_view key, std::string_view fallback = "") const;
    bool has(std::string_view key) const { return find(key) != nullptr; }
    // Replaces the value of an existing key in place, or appends the key at the end.
    void set(std::string_view key, std::string value);

    const Members& members() const;
    bool operator==(const Entry& other) const;
    // True when the two are copies of one another that neither has changed since: then they are
    // equal without looking at a single member.
    bool sharesMembersWith(const Entry& other) const {
        return _members != nullptr && _members == other._members;
    }

    nlohmann::ordered_json toJson() const;
    // An object whose values are all texts; anything else gives none.
    static std::optional<Entry> fromJson(const nlohmann::ordered_json& json);

  private:
    // Members of its own, copied first when another entry shares them.
    Members& ownMembers();

    // Null while the entry has no members.
    std::shared_ptr<Members> _members;
};

using EntryList = std::vector<Entry>;

}  // namespace quillfern
