#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/browser_account_service.h"
#include "async/shared_outcome.h"
#include "async/task.h"
#include "model/entry.h"
#include "platform/clock.h"
#include "platform/preference_store.h"
#include "platform/random_source.h"
#include "sync/sync_preferences.h"

namespace quillfern {

// How the engine reaches the window's data.
struct BrowserLightSyncHooks {
    // Stores the window's lists (the bookmarks among them) and settings.
    std::function<Task<void>()> persist;
    // The window's current value of a synchronised preference.
    std::function<SyncPreferenceValue(std::string_view name)> readPreference;
    // Makes a pulled value current in the window; stores nothing itself.
    std::function<void(std::string_view name, const SyncPreferenceValue& value)> applyPreference;
    // Runs `change`, which edits the bookmark list in place, as one change of the window, so
    // that what shows the list follows. Without it the list is changed quietly.
    std::function<void(const std::function<void()>& change)> changeBookmarks;
};

// Keeps the bookmarks and three preferences in step with the signed-in account. The bookmark
// list is the window's own, shared: the engine changes it in place, on the main loop only.
class BrowserLightSync {
  public:
    BrowserLightSync(BrowserAccountService& account, EntryList& bookmarks,
                     BrowserLightSyncHooks hooks, PreferenceStore& store, Clock& clock,
                     RandomSource& random);
    BrowserLightSync(const BrowserLightSync&) = delete;
    BrowserLightSync& operator=(const BrowserLightSync&) = delete;

    // Reads the stored sync state, completes the bookmark entries and stores them. A stored key
    // of the wrong type fails it (PreferenceTypeError).
    Task<void> load();
    // Gives every bookmark entry the sync members it lacks, without storing the list.
    void normalizeBookmarks();
    // A copy of the bookmark list whose entries all have every sync member (checked off the main
    // loop, as a restore does): the next normalization passes by the entries that still share
    // their members with it. Only the next one, so that the copy does not keep members alive
    // that the list has long let go of.
    void skipInNextNormalization(std::shared_ptr<const EntryList> complete) {
        _knownComplete = std::move(complete);
    }

    // Turns both switches off and every time to 0, then stores the state. A cycle in progress
    // writes nothing more.
    Task<void> resetAfterLogout();
    // Refused (nothing changes) while signed out. Turning a switch on restarts the pull. Waits
    // for a cycle in progress to end first.
    Task<void> enableBookmarks(bool on);
    Task<void> enablePreferences(bool on);
    // Time-stamps a local change of a synchronised preference and starts storing it.
    void markPreferenceChanged(std::string_view name);

    // One cycle: pulls the account's changes page by page and merges them, then pushes the
    // local changes made since the last push. Fails with BrowserAccountError, AccountTypeError
    // (a page whose "changes" is not an array, or whose "cursor" is negative) or
    // AccountTransportError; what was saved page by page before a failure stays saved.
    //
    // One cycle runs at a time: asked again while one runs, it joins that cycle and ends with
    // its outcome. A cycle stops without writing anything more as soon as the session it
    // started with has ended or the state was reset, and then fails with
    // ("authentication_required", 401).
    Task<void> syncNow();
    bool cycleRunning() const { return _cycle.has_value(); }
    // Waits for the cycle in progress, if any, and ends with its outcome.
    Task<void> joinCycle();

    BrowserAccountService& account() const { return _account; }
    bool bookmarksEnabled() const { return _bookmarksEnabled; }
    bool preferencesEnabled() const { return _preferencesEnabled; }
    std::int64_t cursor() const { return _cursor; }
    std::int64_t bookmarksPushedAt() const { return _bookmarksPushedAt; }
    std::int64_t preferencesPushedAt() const { return _preferencesPushedAt; }
    std::int64_t lastSyncAt() const { return _lastSyncAt; }
    const PreferenceChangeTimes& preferenceChangedAt() const { return _preferenceChangedAt; }

  private:
    using Json = nlohmann::ordered_json;

    std::int64_t _stamp() const { return _clock.nowMs(); }
    // Which session and which reset the state belongs to; a sign-in, a sign-out or a reset
    // changes it.
    struct Generation {
        std::uint64_t session = 0;
        std::uint64_t resets = 0;
        bool operator==(const Generation&) const = default;
    };
    Generation _generation() const { return {_account.sessionGeneration(), _resets}; }
    // Throws once a cycle started in `generation` may no longer write.
    void _checkCycleIsCurrent(const Generation& generation) const;
    Task<void> _runCycle();
    Task<void> _waitForCycle();

    void _mergePage(const Json& page);
    std::vector<Json> _duePushRecords(std::int64_t stamp);
    Task<void> _pushInSlices(std::vector<Json> records, Generation generation);

    // Starts writing the whole state as one transaction; the values are taken now.
    Task<void> _save();
    std::vector<PreferenceWrite> _stateWrites() const;

    BrowserAccountService& _account;
    EntryList& _bookmarks;
    BrowserLightSyncHooks _hooks;
    PreferenceStore& _store;
    Clock& _clock;
    RandomSource& _random;

    bool _bookmarksEnabled = false;
    bool _preferencesEnabled = false;
    std::int64_t _cursor = 0;
    std::int64_t _bookmarksPushedAt = 0;
    std::int64_t _preferencesPushedAt = 0;
    std::int64_t _lastSyncAt = 0;
    PreferenceChangeTimes _preferenceChangedAt;
    std::uint64_t _resets = 0;
    std::optional<SharedOutcome> _cycle;
    std::shared_ptr<const EntryList> _knownComplete;
};

}  // namespace quillfern
