#include "model/entry.h"

namespace quillfern {

Entry::Entry(std::initializer_list<std::pair<std::string, std::string>> members) {
    for (const auto& [key, value] : members) {
        set(key, value);
    }
}

const std::string* Entry::find(std::string_view key) const {
    for (const auto& [name, value] : _members) {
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
    for (auto& [name, existing] : _members) {
        if (name == key) {
            existing = std::move(value);
            return;
        }
    }
    _members.emplace_back(std::string(key), std::move(value));
}

nlohmann::ordered_json Entry::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [key, value] : _members) {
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
        if (!value.is_string()) {
            return std::nullopt;
        }
        entry.set(key, value.get<std::string>());
    }
    return entry;
}

}  // namespace quillfern
