#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace quillfern {

// The preferences kept in step with the account.
inline constexpr std::array<std::string_view, 3> syncedPreferenceNames{"theme", "search_engine",
                                                                       "ad_block"};

inline bool isSyncedPreference(std::string_view name) {
    return std::find(syncedPreferenceNames.begin(), syncedPreferenceNames.end(), name) !=
           syncedPreferenceNames.end();
}

// A synchronised preference's value: the theme's name and the engine's lower-case name are
// texts, ad blocking is a boolean.
using SyncPreferenceValue = std::variant<std::string, bool>;

// When each synchronised preference last changed, locally or by a merged pull.
using PreferenceChangeTimes = std::map<std::string, std::int64_t, std::less<>>;

}  // namespace quillfern
