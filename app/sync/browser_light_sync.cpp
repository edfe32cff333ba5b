#include "sync/browser_light_sync.h"

#include <algorithm>
#include <cstddef>

#include "async/spawn.h"

namespace quillfern {
namespace {

constexpr std::string_view bookmarksEnabledKey = "sync_bookmarks_enabled";
constexpr std::string_view preferencesEnabledKey = "sync_preferences_enabled";
constexpr std::string_view cursorKey = "sync_cursor";
constexpr std::string_view bookmarksPushedAtKey = "sync_bookmarks_pushed_at";
constexpr std::string_view preferencesPushedAtKey = "sync_preferences_pushed_at";
constexpr std::string_view lastSyncAtKey = "sync_last_at";

std::string changedAtKey(std::string_view name) {
    return "sync_preference_" + std::string(name);
}

}  // namespace

BrowserLightSync::BrowserLightSync(BrowserAccountService& account, EntryList& bookmarks,
                                   BrowserLightSyncHooks hooks, PreferenceStore& store,
                                   Clock& clock, RandomSource& random)
    : _account(account),
      _bookmarks(bookmarks),
      _hooks(std::move(hooks)),
      _store(store),
      _clock(clock),
      _random(random) {}

Task<void> BrowserLightSync::load() {
    _bookmarksEnabled = _store.getBool(bookmarksEnabledKey).value_or(false);
    _preferencesEnabled = _store.getBool(preferencesEnabledKey).value_or(false);
    _cursor = _store.getInt(cursorKey).value_or(0);
    _bookmarksPushedAt = _store.getInt(bookmarksPushedAtKey).value_or(0);
    _preferencesPushedAt = _store.getInt(preferencesPushedAtKey).value_or(0);
    _lastSyncAt = _store.getInt(lastSyncAtKey).value_or(0);
    for (std::string_view name : preferenceNames) {
        _preferenceChangedAt[std::string(name)] = _store.getInt(changedAtKey(name)).value_or(0);
    }
    normalizeBookmarks();
    co_await _hooks.persist();
}

void BrowserLightSync::normalizeBookmarks() {
    const std::string now = std::to_string(_stamp());
    for (std::size_t i = 0; i < _bookmarks.size(); ++i) {
        Entry& entry = _bookmarks[i];
        if (!entry.has("bookmark_id")) {
            entry.set("bookmark_id", newId(_random));
        }
        if (!entry.has("folder_id")) {
            entry.set("folder_id", "");
        }
        if (!entry.has("sort_order")) {
            entry.set("sort_order", std::to_string(i));
        }
        if (!entry.has("created_at")) {
            entry.set("created_at", now);
        }
        if (!entry.has("updated_at")) {
            entry.set("updated_at", entry.value("created_at"));
        }
        if (!entry.has("deleted")) {
            entry.set("deleted", "false");
        }
    }
}

Task<void> BrowserLightSync::resetAfterLogout() {
    ++_resets;
    _bookmarksEnabled = false;
    _preferencesEnabled = false;
    _cursor = 0;
    _bookmarksPushedAt = 0;
    _preferencesPushedAt = 0;
    _lastSyncAt = 0;
    _preferenceChangedAt.clear();
    return _save();
}

Task<void> BrowserLightSync::enableBookmarks(bool on) {
    co_await _waitForCycle();
    if (!_account.hasSession()) {
        co_return;
    }
    if (on && !_bookmarksEnabled) {
        _cursor = 0;
    }
    _bookmarksEnabled = on;
    co_await _save();
}

Task<void> BrowserLightSync::enablePreferences(bool on) {
    co_await _waitForCycle();
    if (!_account.hasSession()) {
        co_return;
    }
    if (on && !_preferencesEnabled) {
        _cursor = 0;
    }
    _preferencesEnabled = on;
    co_await _save();
}

void BrowserLightSync::markPreferenceChanged(std::string_view name) {
    if (std::find(preferenceNames.begin(), preferenceNames.end(), name) == preferenceNames.end()) {
        return;
    }
    _preferenceChangedAt[std::string(name)] = _stamp();
    spawn(_save(), "storing the sync state");
}

std::string BrowserLightSync::newId(RandomSource& random) {
    std::array<std::byte, 16> bytes;
    random.fill(bytes);
    bytes[6] = (bytes[6] & std::byte{0x0F}) | std::byte{0x40};
    bytes[8] = (bytes[8] & std::byte{0x3F}) | std::byte{0x80};
    static constexpr char hex[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id += '-';
        }
        auto value = std::to_integer<unsigned>(bytes[i]);
        id += hex[value >> 4];
        id += hex[value & 0x0F];
    }
    return id;
}

// One transaction keeps the stored switches, cursor and times from one moment even when the
// writes of two saves would otherwise interleave key by key.
Task<void> BrowserLightSync::_save() {
    return _store.setAll(_stateWrites());
}

std::vector<PreferenceWrite> BrowserLightSync::_stateWrites() const {
    std::vector<PreferenceWrite> writes{
        {std::string(bookmarksEnabledKey), _bookmarksEnabled},
        {std::string(preferencesEnabledKey), _preferencesEnabled},
        {std::string(cursorKey), _cursor},
        {std::string(bookmarksPushedAtKey), _bookmarksPushedAt},
        {std::string(preferencesPushedAtKey), _preferencesPushedAt},
        {std::string(lastSyncAtKey), _lastSyncAt},
    };
    for (std::string_view name : preferenceNames) {
        auto found = _preferenceChangedAt.find(name);
        std::int64_t changedAt = found == _preferenceChangedAt.end() ? 0 : found->second;
        writes.push_back({changedAtKey(name), changedAt});
    }
    return writes;
}

}  // namespace quillfern
