/*
 * Holds the sync switches, the pull cursor, the push and sync times, and a change time for each
 * synced preference. `load` reads every value from the preference store, with false or zero for
 * any that is missing. It then completes the bookmarks' sync members and persists them through a
 * hook. The enable methods wait for any running cycle and act only while an account session
 * exists; turning a kind on resets the cursor. Each save writes the whole set in one transaction.
 */
#include "sync/browser_light_sync.h"

#include <cstddef>

#include "async/spawn.h"
#include "sync/bookmark_completion.h"

namespace quillfern {
namespace {

constexpr std::string_view bookmarksEnabledKey = "sync_bookmarks_enabled";
constexpr std::string_view preferencesEnabledKey = "sync_preferences_enabled";
constexpr std::string_view cursorKey = "sync_cursor";
constexpr std::string_view bookmarksPushedAtKey = "sync_bookmarks_pushed_at";
constexpr std::string_view preferencesPushedAtKey = "sync_preferences_pushed_at";
constexpr std::string_view lastSyncAtKey = "sync_last_at";

// Each synced preference keeps its change time under its own key: a preference named x is stored
// under "sync_preference_x".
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
    // Every synced name gets an entry, with zero when none was stored.
    for (std::string_view name : syncedPreferenceNames) {
        _preferenceChangedAt[std::string(name)] = _store.getInt(changedAtKey(name)).value_or(0);
    }
    // Completing after the reads and before persisting means the stored list carries every sync
    // member from the first load on.
    normalizeBookmarks();
    co_await _hooks.persist();
}

void BrowserLightSync::normalizeBookmarks() {
    // `_knownComplete` lets entries that match a list known to be complete skip the check. It
    // serves a single pass and is then dropped.
    completeBookmarks(_bookmarks, _stamp(), _random, _knownComplete.get());
    _knownComplete = nullptr;
}

Task<void> BrowserLightSync::resetAfterLogout() {
    ++_resets;
    _bookmarksEnabled = false;
    _preferencesEnabled = false;
    _cursor = 0;
    _bookmarksPushedAt = 0;
    _preferencesPushedAt = 0;
    _lastSyncAt = 0;
    // Clearing the map drops the change times. `_stateWrites` still writes zero for every synced
    // name, so the stored times are reset too.
    _preferenceChangedAt.clear();
    // The save task is returned rather than awaited, so the state is already cleared when the call
    // returns, before the write ends.
    return _save();
}

Task<void> BrowserLightSync::enableBookmarks(bool on) {
    // The session is checked only after the wait, so it reflects the moment of the change rather
    // than the moment of the call.
    co_await _waitForCycle();
    if (!_account.hasSession()) {
        co_return;
    }
    if (on && !_bookmarksEnabled) {
        // Switching a kind from off to on rewinds the cursor to 0, so the next pull starts from
        // the beginning.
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
    // Names that are not synced are ignored, so they never get a change time or a save.
    if (!isSyncedPreference(name)) {
        return;
    }
    _preferenceChangedAt[std::string(name)] = _stamp();
    // The save is not awaited: it runs as its own task, labelled for its errors, and the caller
    // returns at once.
    spawn(_save(), "storing the sync state");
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
    for (std::string_view name : syncedPreferenceNames) {
        auto found = _preferenceChangedAt.find(name);
        // A synced name missing from the map, as after a logout, is written as 0.
        std::int64_t changedAt = found == _preferenceChangedAt.end() ? 0 : found->second;
        writes.push_back({changedAtKey(name), changedAt});
    }
    return writes;
}

}  // namespace quillfern
