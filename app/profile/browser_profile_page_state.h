#pragma once

#include <sigc++/signal.h>

#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "async/lifetime.h"
#include "async/task.h"
#include "profile/browser_profile_page_fields.h"

namespace quillfern {

// The profile page's own state and operations, apart from any toolkit. It does not follow the
// account client or the sync engine: the view redraws from them on `changed`, which is emitted
// after each of the page's own steps. Every step after a wait first checks that the page still
// exists and is still shown, so an operation that outlives its page touches nothing of it.
class BrowserProfilePageState {
  public:
    using Devices = std::vector<nlohmann::ordered_json>;

    // What the page's surroundings do for it.
    struct Hooks {
        // Closes the page (before it opens an address in the tab).
        std::function<void()> close;
        // Whether the page is still on screen; empty means as long as this state exists.
        std::function<bool()> shown;
        // Opens the device list over the page.
        std::function<void(Devices devices)> showDevices;
    };

    BrowserProfilePageState(BrowserProfilePageFields fields, Hooks hooks);
    BrowserProfilePageState(const BrowserProfilePageState&) = delete;
    BrowserProfilePageState& operator=(const BrowserProfilePageState&) = delete;

    // The three text fields' contents; the view writes them as the user types.
    std::string usernameController;
    std::string passwordController;
    std::string codeController;

    bool busy() const { return _busy; }
    bool revealPassword() const { return _revealPassword; }
    const std::optional<std::string>& error() const { return _error; }
    // Plain words for the cause of the last failure where the code alone would mislead (the
    // keyring, not the account service, refused), shown beside the code; none otherwise.
    const std::optional<std::string>& errorCause() const { return _errorCause; }
    // The language of the account web pages: "zh", "ja" or "en".
    std::string language() const;

    // Emitted whenever the page should be drawn again.
    sigc::signal<void()> changed;

    // --- Operations ---
    Task<void> signIn();
    Task<void> signOut();
    Task<void> manage();
    // Quick registration: closes the page and opens the registration page. Works while busy.
    void openOfficial();
    Task<void> setBookmarksSync(bool on);
    Task<void> setPreferencesSync(bool on);
    Task<void> syncNow();
    // A page opened while a sync cycle runs shows it running, and its outcome when it ends.
    Task<void> followRunningSync();
    // Fetches the device list and shows it. Only the service's refusals are shown on the page;
    // other failures pass to the caller.
    Task<void> showDevices();
    void toggleRevealPassword();

    // --- What the page shows ---
    bool signedIn() const { return _fields.account.profile().has_value(); }
    bool awaitingCode() const { return _fields.account.pendingChallengeId().has_value(); }
    bool bookmarksSyncOn() const { return _fields.sync.bookmarksEnabled(); }
    bool preferencesSyncOn() const { return _fields.sync.preferencesEnabled(); }
    bool canSyncNow() const { return !_busy && (bookmarksSyncOn() || preferencesSyncOn()); }
    // Who is signed in (user name and masked e-mail on two lines), or that nobody is.
    std::string identityText() const;
    // Which account service the page signs in to: its origin, after the catalogue's label.
    std::string serviceText() const;
    // The sync row's subtitle: the last sync's local time, or that sync has not run.
    std::string lastSyncText() const;
    std::string t(std::string_view key) const { return _fields.t(key); }

  private:
    // Sets busy, clears the last error and redraws.
    void _begin();
    // Shows the code of `failure`, when there is one, clears busy and redraws.
    void _end(const std::exception_ptr& failure);
    bool _isShown() const { return !_hooks.shown || _hooks.shown(); }
    // Shows the page busy until `cycle` ends, then its failure if it has one.
    Task<void> _showSync(Task<void> cycle);
    // Awaits a sync switch change, then redraws whatever its outcome.
    Task<void> _setSwitch(Task<void> enabling);
    // Closes the page and opens `url` in the tab. Leaves the state untouched afterwards, since
    // closing may start its destruction.
    void _leaveFor(std::string url);

    BrowserProfilePageFields _fields;
    Hooks _hooks;
    bool _busy = false;
    bool _revealPassword = false;
    std::optional<std::string> _error;
    std::optional<std::string> _errorCause;
    Lifetime _lifetime;
};

}  // namespace quillfern
