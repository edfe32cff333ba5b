#include "core/browser_home_state.h"

#include <glib.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <iterator>

#include "account/account_origin.h"
#include "async/spawn.h"
#include "async/timer.h"
#include "core/address_resolver.h"
#include "core/damaged_value_keeper.h"
#include "platform/background_call.h"
#include "platform/startup_timing.h"
#include "sync/bookmark_completion.h"

namespace quillfern {

namespace {

BrowserAccountOptions withOrigin(BrowserAccountOptions options, std::string origin) {
    options.origin = std::move(origin);
    return options;
}

EntryList newest(const EntryList& entries, std::size_t limit) {
    return EntryList(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(
                                                            std::min(limit, entries.size())));
}

void append(EntryList& list, EntryList&& restored) {
    if (list.empty()) {
        list = std::move(restored);
    } else {
        list.insert(list.end(), std::make_move_iterator(restored.begin()),
                    std::make_move_iterator(restored.end()));
    }
}

}  // namespace

BrowserHomeState::BrowserHomeState(HomeServices services)
    : BrowserHomeState(services, AccountServiceSetting(services.preferences,
                                                       services.accountOptions.origin.empty()
                                                           ? defaultAccountOrigin()
                                                           : services.accountOptions.origin,
                                                       services.requestedAccountOrigin)) {}

BrowserHomeState::BrowserHomeState(HomeServices services, AccountServiceSetting accountService)
    : account(services.secureStore, withOrigin(services.accountOptions, accountService.origin())),
      _services(std::move(services)),
      _accountService(std::move(accountService)),
      _writer(_services.preferences) {}

BrowserHomeState::~BrowserHomeState() = default;

void BrowserHomeState::newTab(bool isPrivate) {
    update([&] {
        _tabs.add(isPrivate);
        address.setText("");
        leavePage();
        readerText.reset();
    });
    startPersist();
}

void BrowserHomeState::openLinkInNewTab(std::int64_t openerId, std::string url, bool inFront) {
    const BrowserTab* opener = _tabs.find(openerId);
    if (opener == nullptr || url.empty()) {
        return;
    }
    bool isPrivate = opener->isPrivate;
    update([&] {
        _tabs.addWithAddress(url, isPrivate, inFront);
        if (inFront) {
            address.setText(url);
            leavePage();
            readerText.reset();
        }
    });
    startPersist();
}

void BrowserHomeState::selectTab(std::int64_t id) {
    if (_tabs.find(id) == nullptr) {
        return;
    }
    update([&] {
        if (id != _tabs.currentTabId()) {
            // The newly current tab's page gets a web view of its own.
            leavePage();
        }
        _tabs.select(id);
        address.setText(tab().url);
        readerText.reset();
    });
}

void BrowserHomeState::closeTab(std::int64_t id) {
    if (_tabs.find(id) == nullptr) {
        return;
    }
    _backForward.forget(id);
    update([&] {
        if (_tabs.remove(id).currentChanged) {
            leavePage();
        }
        // Also when the current tab stays: text being typed there is dropped.
        address.setText(tab().url);
        readerText.reset();
    });
    startPersist();
}

void BrowserHomeState::recordBackForward(std::int64_t tabId, std::string list) {
    const BrowserTab* tab = _tabs.find(tabId);
    if (tab == nullptr) {
        return;
    }
    _backForward.record(*tab, std::move(list));
    startPersist();
}

void BrowserHomeState::leavePage() {
    webController = nullptr;
    // The view of the page left goes with its load; the next view reports its own.
    loading = false;
}

std::string BrowserHomeState::resolve(std::string_view text) const {
    return resolveAddress(text, searchEngine);
}

Task<void> BrowserHomeState::navigate(std::string text) {
    std::string target = resolve(text);
    if (target.empty()) {
        co_return;
    }
    address.clearFocus();
    bool showedPage = !tab().url.empty();
    update([&] {
        tab().url = target;
        tab().title = target;
        address.setText(target);
        readerText.reset();
        loading = true;
    });
    startPersist();
    // A blank tab has no view yet: the view created for it opens the tab's url by itself.
    if (showedPage && webController) {
        // Held for the call, so that a tab switch meanwhile does not destroy the controller
        // under it.
        std::shared_ptr<WebController> controller = webController;
        co_await controller->loadUrl(std::move(target));
    }
}

Task<void> BrowserHomeState::persist() {
    if (!_storedStateTakenOver.isDone()) {
        return _persistOnceRestored();
    }
    // The values are taken now, in one step, so the stored keys always come from one moment.
    return _writer.write(_snapshot());
}

StateSnapshot BrowserHomeState::_snapshot() {
    // Comparing costs a fraction of copying: no allocation, and most changes end early.
    if (!_snapshotBookmarks || *_snapshotBookmarks != bookmarks) {
        _snapshotBookmarks = std::make_shared<const EntryList>(bookmarks);
    }
    StateSnapshot snapshot{.bookmarks = _snapshotBookmarks,
                           .history = newest(history, StatePersistence::storedHistoryLimit),
                           .downloads = newest(downloads, StatePersistence::storedDownloadLimit),
                           .searchEngine = searchEngine,
                           .adBlock = adBlock};
    for (const BrowserTab& stored : _tabs.tabs()) {
        if (!stored.isPrivate) {
            snapshot.tabs.push_back(stored);
        }
    }
    snapshot.backForward = _backForward.toStore(_tabs.tabs());
    return snapshot;
}

Task<void> BrowserHomeState::_persistOnceRestored() {
    if (!_writtenOnceRestored) {
        _writtenOnceRestored.emplace();
        spawn(_writeOnceRestored(), "storing the window state");
    }
    Completion<std::monostate> written = *_writtenOnceRestored;
    co_await written;
}

Task<void> BrowserHomeState::_writeOnceRestored() {
    // Never resumes when the window goes first, so `this` is alive whenever it does.
    Completion<std::monostate> takenOver = _storedStateTakenOver;
    co_await takenOver;
    Completion<std::monostate> written = *std::exchange(_writtenOnceRestored, std::nullopt);
    try {
        Task<void> writing = _writer.write(_snapshot());
        co_await std::move(writing);
    } catch (...) {
        written.fail(std::current_exception());
        co_return;
    }
    written.complete({});
}

void BrowserHomeState::startPersist() {
    spawn(_reportPersist(persist()), "storing the window state");
}

Task<void> BrowserHomeState::_reportPersist(Task<void> persisting) {
    LifetimeWatch watch = _lifetime.watch();
    try {
        co_await std::move(persisting);
    } catch (const PreferenceWriteError& error) {
        // Memory stays authoritative; the next persist writes everything again.
        g_debug("Storing the window state failed: %s", error.what());
        if (error.diskFull() && watch.alive()) {
            if (!_toldDiskFull) {
                // Said once; the newest state lands once there is room again.
                _toldDiskFull = true;
                noticeRequested.emit(t("ui_disk_full"));
            }
            if (!_retryingWrite) {
                _retryingWrite = true;
                spawn(_retryWrite(), "storing the window state again");
            }
        }
        co_return;
    } catch (const std::exception& error) {
        g_debug("Storing the window state failed: %s", error.what());
        co_return;
    }
    if (watch.alive()) {
        _toldDiskFull = false;
    }
}

// Without it, a window left alone after the disk filled would lose its state at exit.
Task<void> BrowserHomeState::_retryWrite() {
    LifetimeWatch watch = _lifetime.watch();
    co_await sleepFor(kWriteRetryDelay);
    if (!watch.alive()) {
        co_return;
    }
    _retryingWrite = false;
    startPersist();
}

Task<void> BrowserHomeState::restore() {
    try {
        Task<void> reading = _restoreStored();
        co_await std::move(reading);
    } catch (...) {
        _storedStateTakenOver.complete({});
        throw;
    }
    markStartupPhase("stored state taken over");
    _storedStateTakenOver.complete({});
    if (sync) {
        co_await sync->load();
    }
}

Task<void> BrowserHomeState::_restoreStored() {
    StoredLists stored = StatePersistence::storedLists(_services.preferences);
    StoredSettings settings = StatePersistence::storedSettings(_services.preferences);
    LifetimeWatch watch = _lifetime.watch();
    // A named job rather than a temporary inside co_await (see backgroundCall). The values are
    // shared with the store, not copied.
    std::function<RestoredLists()> decoding = [stored = std::move(stored)] {
        RestoredLists lists = StatePersistence::decode(stored);
        // Looked at here rather than by the sync engine on the main loop.
        lists.bookmarksHaveSyncMembers =
            std::all_of(lists.bookmarks.begin(), lists.bookmarks.end(), hasEverySyncMember);
        return lists;
    };
    RestoredLists lists = co_await backgroundCall(std::move(decoding));
    if (!watch.alive()) {
        co_return;
    }
    std::vector<StoredFault> faults = std::move(lists.faults);
    faults.insert(faults.end(), settings.faults.begin(), settings.faults.end());
    // Started before anything can write over the damaged values.
    spawn(_keepDamaged(
              DamagedValueKeeper::settle(_services.preferences, faults, _services.clock.nowMs())),
          "keeping damaged stored values");
    std::vector<std::string> readWhole;
    for (const std::string& key : StatePersistence::keys()) {
        if (std::ranges::none_of(faults, [&](const StoredFault& f) { return f.key == key; })) {
            readWhole.push_back(key);
        }
    }
    update([&] { _takeOver(std::move(lists), settings); });
    // Taken after the take-over, which decides whether the snapshots share the restored copy.
    _writer.takeStored(readWhole, _snapshotBookmarks);
    if (!faults.empty()) {
        noticeRequested.emit(t("ui_stored_data_damaged"));
    }
}

Task<void> BrowserHomeState::_keepDamaged(Task<void> keeping) {
    try {
        co_await std::move(keeping);
    } catch (const std::exception& error) {
        g_warning("Keeping the damaged stored values failed: %s", error.what());
    }
}

void BrowserHomeState::_takeOver(RestoredLists lists, const StoredSettings& settings) {
    if (!lists.tabs.empty()) {
        _tabs.replace(std::move(lists.tabs));
        // Before the change is announced, so that the current tab's first view gets its list.
        _backForward.restore(std::move(lists.backForward), _tabs.tabs());
        // The current tab is another one now; its page will get a view of its own.
        webController = nullptr;
        address.setText(tab().url);
    }
    const bool bookmarksWereEmpty = bookmarks.empty();
    append(bookmarks, std::move(lists.bookmarks));
    if (bookmarksWereEmpty && lists.bookmarksHaveSyncMembers && sync) {
        sync->skipInNextNormalization(lists.bookmarksCopy);
    }
    if (bookmarksWereEmpty && lists.bookmarksCopy && !_snapshotBookmarks) {
        // The list is exactly the copy now; a persist still compares before it shares it.
        _snapshotBookmarks = std::move(lists.bookmarksCopy);
    }
    append(history, std::move(lists.history));
    append(downloads, std::move(lists.downloads));
    if (settings.searchEngine) {
        searchEngine = *settings.searchEngine;
    }
    if (settings.adBlock) {
        adBlock = *settings.adBlock;
    }
}

void BrowserHomeState::start(HomeStartHooks hooks) {
    sync = std::make_unique<BrowserLightSync>(
        account, bookmarks,
        BrowserLightSyncHooks{
            .persist = [this] { return persist(); },
            .readPreference = [this](std::string_view name) { return readPreference(name); },
            .applyPreference =
                [this](std::string_view name, const SyncPreferenceValue& value) {
                    applyPreference(name, value);
                },
            .changeBookmarks = [this](const std::function<void()>& change) { update(change); },
        },
        _services.preferences, _services.clock, _services.random);
    if (hooks.registerKeyboardHandler) {
        hooks.registerKeyboardHandler();
    }
    spawn(startUp(std::move(hooks)), "restoring the window state");
    spawn(restoreAccount(), "restoring the account");
}

Task<void> BrowserHomeState::restoreAccount() {
    LifetimeWatch watch = _lifetime.watch();
    try {
        co_await _accountService.apply(account, *sync, _services.preferences, _services.secureStore,
                                       _services.accountOptions);
    } catch (const std::exception& error) {
        // The stored session may still be the former service's: it must not go to this one.
        g_warning(
            "Leaving the former account service failed, so the window stays signed out "
            "and the next start tries again: %s",
            error.what());
        co_return;
    }
    if (!watch.alive()) {
        co_return;
    }
    try {
        (void)co_await account.restore();
    } catch (const std::exception& error) {
        // Signed out is the state to fall back to: the user can still sign in again.
        g_debug("Restoring the account failed: %s", error.what());
    }
}

Task<void> BrowserHomeState::startUp(HomeStartHooks hooks) {
    LifetimeWatch watch = _lifetime.watch();
    std::exception_ptr failure;
    try {
        Task<void> restoring = restore();
        co_await std::move(restoring);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!watch.alive()) {
        co_return;
    }
    // Whatever the outcome, the window goes on from here: what waits for the start may run.
    _started.complete({});
    if (failure) {
        // The bridge stays closed; the failure is logged where the start step was spawned.
        std::rethrow_exception(failure);
    }
    if (watch.alive() && hooks.startOpenUrlBridge) {
        hooks.startOpenUrlBridge();
    }
}

Task<void> BrowserHomeState::started() {
    Completion<std::monostate> started = _started;
    co_await started;
}

std::string BrowserHomeState::t(std::string_view key) const {
    return _environment.t ? _environment.t(key) : std::string(key);
}

SyncPreferenceValue BrowserHomeState::readPreference(std::string_view name) const {
    if (name == "theme") {
        return std::string(themeModeName(_environment.themeMode));
    }
    if (name == "search_engine") {
        return std::string(searchEngine == "Bing" ? "bing" : "google");
    }
    return adBlock;
}

void BrowserHomeState::applyPreference(std::string_view name, const SyncPreferenceValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    const auto* flag = std::get_if<bool>(&value);
    if (name == "theme" && text != nullptr) {
        auto mode = themeModeNamed(*text);
        if (mode && _environment.setMode) {
            _environment.setMode(*mode);
        }
    } else if (name == "search_engine" && text != nullptr) {
        update([&] { searchEngine = *text == "bing" ? "Bing" : "Google"; });
    } else if (name == "ad_block" && flag != nullptr) {
        update([&] { adBlock = *flag; });
    }
}

}  // namespace quillfern
