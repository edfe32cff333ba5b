/*
 * Keeps an entry's members as an ordered list of text pairs behind a shared pointer, so copies
 * share them until one changes; every write goes through ownMembers, which copies a shared list
 * first. An entry without a list reads as empty. Keys are found by linear search, and a repeated
 * key keeps its first place and its last value.
 */
#include "model/entry.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace quillfern {

Entry::Entry(std::initializer_list<std::pair<std::string, std::string>> members) {
    for (const auto& [key, value] : members) {
        set(key, value);
    }
}

Entry Entry::fromMembers(Members members) {
    Entry entry;
    if (members.empty()) {
        return entry;
    }
    // Compacts in place: the first kept slots hold distinct keys in first-seen order, and a repeat
    // overwrites the earlier value, so a=1, b=2, a=3 becomes a=3, b=2.
    std::size_t kept = 0;
    for (std::size_t next = 0; next < members.size(); ++next) {
        // A reference rather than a structured binding: clang before 16 cannot capture one.
        const std::string& key = members[next].first;
        auto earlier = std::find_if(members.begin(), members.begin() + kept,
                                    [&key](const auto& member) { return member.first == key; });
        if (earlier != members.begin() + kept) {
            earlier->second = std::move(members[next].second);
        } else if (kept++ != next) {
            members[kept - 1] = std::move(members[next]);
        }
    }
    members.resize(kept);
    entry._members = std::make_shared<Members>(std::move(members));
    return entry;
}

const Entry::Members& Entry::members() const {
    static const Members none;
    return _members ? *_members : none;
}

bool Entry::operator==(const Entry& other) const {
    // Equal pointers, including two null ones, settle equality without comparing members.
    return _members == other._members || members() == other.members();
}

Entry::Members& Entry::ownMembers() {
    if (!_members) {
        _members = std::make_shared<Members>();
    } else if (_members.use_count() > 1) {
        _members = std::make_shared<Members>(*_members);
    } else {
        // The last other copy may have been let go on another thread after reading the
        // members; its reads come before the changes made here.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *_members;
}

const std::string* Entry::find(std::string_view key) const {
    for (const auto& [name, value] : members()) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

std::string Entry::value(std::string_view key, std::string_view fallback) const {
    const std::string* found = find(key);
    return found != nullptr ? *found : std::string(fallback);
}

void Entry::set(std::string_view key, std::string value) {
    Members& members = ownMembers();
    for (auto& [name, existing] : members) {
        if (name == key) {
            existing = std::move(value);
            return;
        }
    }
    members.emplace_back(std::string(key), std::move(value));
}

nlohmann::ordered_json Entry::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [key, value] : members()) {
        json[key] = value;
    }
    return json;
}

std::optional<Entry> Entry::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    Entry entry;
    for (const auto& [key, value] : json.items()) {
        // One non-text member rejects the whole object rather than being skipped.
        if (!value.is_string()) {
            return std::nullopt;
        }
        entry.set(key, value.get<std::string>());
    }
    return entry;
}

}  // namespace quillfern
