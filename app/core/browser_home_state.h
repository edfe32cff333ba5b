#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "account/browser_account_service.h"
#include "async/completion.h"
#include "async/lifetime.h"
#include "async/task.h"
#include "core/account_service_setting.h"
#include "core/address_field.h"
#include "core/browser_tab.h"
#include "core/home_environment.h"
#include "core/state_persistence.h"
#include "core/state_writer.h"
#include "core/tab_back_forward_lists.h"
#include "core/tab_list.h"
#include "core/web_controller.h"
#include "model/entry.h"
#include "platform/clock.h"
#include "platform/preference_store.h"
#include "platform/random_source.h"
#include "platform/secure_store.h"
#include "sync/browser_light_sync.h"

namespace quillfern {

// The services the window is built on. The preference store must already be open.
struct HomeServices {
    PreferenceStore& preferences;
    SecureStore& secureStore;
    Clock& clock;
    RandomSource& random;
    // The origin in it (empty: the build's) serves while the profile names no service.
    BrowserAccountOptions accountOptions = {};
    // The account service the launch moves the profile to, "" for the one above; none keeps
    // the profile's.
    std::optional<std::string> requestedAccountOrigin = {};
};

// What the window's start step connects; each may be left empty.
struct HomeStartHooks {
    // Puts the window's keyboard shortcut handler on the hardware keyboard.
    std::function<void()> registerKeyboardHandler;
    // Starts taking addresses handed over by the desktop; runs once the stored state is in.
    std::function<void()> startOpenUrlBridge;
};

// The browser window's state: everything the window shows and keeps. Views draw from it and
// redraw on `changed`; every change of what they show goes through `update`, so that one change
// gives one redraw. All of it lives on the main loop.
class BrowserHomeState {
  public:
    explicit BrowserHomeState(HomeServices services);
    BrowserHomeState(const BrowserHomeState&) = delete;
    BrowserHomeState& operator=(const BrowserHomeState&) = delete;
    ~BrowserHomeState();

    // Applies `change`, then emits `changed` once.
    template <typename Change>
    void update(Change&& change) {
        std::forward<Change>(change)();
        changed.emit();
    }
    sigc::signal<void()> changed;
    // A short message for the window's notice bar, already in the interface language.
    sigc::signal<void(std::string)> noticeRequested;

    // --- Tabs ---
    const TabList& tabList() const { return _tabs; }
    // The current tab; its url and title may be changed inside `update`, never its id.
    BrowserTab& tab() { return _tabs.current(); }
    const BrowserTab& tab() const { return _tabs.current(); }
    // Opens a blank tab at the end, makes it current and starts storing the tabs.
    void newTab(bool isPrivate = false);
    // Opens `url` from a link of the tab `openerId` in a new tab at the end, made current when
    // `inFront`, and starts storing the tabs. The new tab is private exactly when its opener
    // is, so that a private page never hands anything to a normal tab nor the other way round.
    // An opener no tab has opens nothing.
    void openLinkInNewTab(std::int64_t openerId, std::string url, bool inFront);
    // Makes the tab current; an id no tab has changes nothing.
    void selectTab(std::int64_t id);
    // Closes the tab if there is one and starts storing the tabs; never leaves the window empty.
    void closeTab(std::int64_t id);

    // --- Back/forward lists ---
    // The back/forward list of the tab's web view changed to `list` (the engine's form): it is
    // kept for the tab (not for a private one) and stored with the tabs.
    void recordBackForward(std::int64_t tabId, std::string list);
    // The restored back/forward list for the tab's new web view: to its first view only, null
    // for every later one and for a tab without.
    std::shared_ptr<const std::string> backForwardForNewView(std::int64_t tabId) {
        return _backForward.takeForNewView(tabId);
    }

    // --- Addresses ---
    // The web address for typed text under the current search engine, "" for nothing.
    std::string resolve(std::string_view text) const;
    // Opens typed text in the current tab. Completes once the web view accepted the load (at
    // once when the tab was blank or has no view yet); fails when the view refuses it.
    Task<void> navigate(std::string text);

    // --- Storage ---
    // Stores tabs, lists and the two settings as one transaction; fails when that write fails.
    // Until `restore` has taken the stored state over, every call waits, and all that waited
    // end in one write of the state as it is then.
    Task<void> persist();
    // Starts `persist` without waiting; memory stays authoritative when it fails. A full disk
    // is told once, until a write succeeds again, and the state is stored again every
    // `kWriteRetryDelay` until it fits.
    void startPersist();
    // Reads what `persist` stored, each key on its own, then waits for the sync engine's load.
    // A value that cannot be read whole is kept aside (DamagedValueKeeper), what can be read
    // of it is taken over, and the window is told once.
    Task<void> restore();

    // --- Start ---
    // Creates the sync engine, registers the keyboard handler, then starts restoring and,
    // after it, the open-URL bridge. Call once, when the window is first shown.
    void start(HomeStartHooks hooks);
    // Completes once the start step has ended: the stored state is in and the sync engine has
    // loaded its own (or failed to). At once when it already has.
    Task<void> started();

    // --- The root's environment ---
    void setEnvironment(HomeEnvironment environment) { _environment = std::move(environment); }
    const HomeEnvironment& environment() const { return _environment; }
    // The localized text of a catalogue key, through the root's lookup.
    std::string t(std::string_view key) const;

    // --- The sync engine's preference hooks ---
    SyncPreferenceValue readPreference(std::string_view name) const;
    void applyPreference(std::string_view name, const SyncPreferenceValue& value);

    // --- Data the window draws from; change it inside `update` ---
    BrowserAccountService account;
    // Set once by `start`.
    std::unique_ptr<BrowserLightSync> sync;
    AddressField address;
    // Newest first. The bookmark list is shared with the sync engine.
    EntryList bookmarks;
    EntryList history;
    EntryList downloads;
    // The controller of the current tab's web view; null while it has none.
    std::shared_ptr<WebController> webController;
    bool loading = false;
    bool desktopSite = false;
    bool adBlock = true;
    // "Google" or "Bing".
    std::string searchEngine = "Google";
    // The reader view's text; none while it is closed.
    std::optional<std::string> readerText;

  private:
    BrowserHomeState(HomeServices services, AccountServiceSetting accountService);

    // Inside `update`: the current tab is another one now, whose page is not the one shown.
    void leavePage();
    Task<void> startUp(HomeStartHooks hooks);
    // The account's keychain token and profile, after leaving the former account service when
    // the launch moved to another; a failure leaves the window signed out.
    Task<void> restoreAccount();
    Task<void> _persistOnceRestored();
    Task<void> _writeOnceRestored();
    // What is stored of the window now. Copies only what changed of the bookmarks since the
    // last snapshot.
    StateSnapshot _snapshot();
    static constexpr std::chrono::seconds kWriteRetryDelay{5};

    Task<void> _reportPersist(Task<void> persisting);
    Task<void> _retryWrite();
    // Reads the stored state and decodes it off the main loop, then takes it over in one
    // update.
    Task<void> _restoreStored();
    Task<void> _keepDamaged(Task<void> keeping);
    // Without a single readable tab the blank tab stays, so the window always has a current
    // tab.
    void _takeOver(RestoredLists lists, const StoredSettings& settings);

    HomeServices _services;
    AccountServiceSetting _accountService;
    HomeEnvironment _environment;
    TabList _tabs;
    TabBackForwardLists _backForward;
    StateWriter _writer;
    // Open until `restore` has taken the stored state over. A persist asked for before that
    // waits, so that the initial blank window can never overwrite what is stored.
    Completion<std::monostate> _storedStateTakenOver;
    // The one write that every persist asked for before the take-over waits for; set while
    // such a write is pending.
    std::optional<Completion<std::monostate>> _writtenOnceRestored;
    Completion<std::monostate> _started;
    // The bookmarks of the last snapshot, shared with the next one while they stay the same.
    std::shared_ptr<const EntryList> _snapshotBookmarks;
    bool _toldDiskFull = false;
    bool _retryingWrite = false;
    Lifetime _lifetime;
};

}  // namespace quillfern
