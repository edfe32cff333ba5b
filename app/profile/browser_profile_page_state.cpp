#include "profile/browser_profile_page_state.h"

#include "account/browser_account_error.h"
#include "platform/secure_store.h"
#include "profile/local_time_text.h"

namespace quillfern {

namespace {

// What the page shows for a failure: the service's or the client's own code as it is, and
// "account_unavailable" for everything else (no network, a time-out, a malformed answer).
std::string failureCode(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const BrowserAccountError& error) {
        return error.code();
    } catch (...) {
        return "account_unavailable";
    }
}

// The catalogue key of the words that name the cause of `failure`, when its code does not.
std::optional<std::string_view> causeKey(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SecureStoreError&) {
        // No Secret Service on the bus, a locked keyring, a cancelled unlock prompt.
        return "ui_keyring_unavailable";
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

BrowserProfilePageState::BrowserProfilePageState(BrowserProfilePageFields fields, Hooks hooks)
    : _fields(std::move(fields)), _hooks(std::move(hooks)) {}

std::string BrowserProfilePageState::language() const {
    if (_fields.language.starts_with("zh")) {
        return "zh";
    }
    if (_fields.language.starts_with("ja")) {
        return "ja";
    }
    return "en";
}

void BrowserProfilePageState::_begin() {
    _busy = true;
    _error.reset();
    _errorCause.reset();
    changed.emit();
}

void BrowserProfilePageState::_end(const std::exception_ptr& failure) {
    if (failure) {
        _error = failureCode(failure);
        if (auto key = causeKey(failure)) {
            _errorCause = t(*key);
        }
    }
    _busy = false;
    changed.emit();
}

void BrowserProfilePageState::_leaveFor(std::string url) {
    // Copied first: closing the page may begin to tear this state down.
    auto navigate = _fields.navigate;
    if (_hooks.close) {
        _hooks.close();
    }
    navigate(std::move(url));
}

Task<void> BrowserProfilePageState::signIn() {
    if (_busy) {
        co_return;
    }
    // The services outlive the page; the page itself is reached only through `shown`.
    LifetimeWatch watch = _lifetime.watch();
    auto shown = [&] { return watch.alive() && _isShown(); };
    BrowserAccountService& account = _fields.account;
    BrowserLightSync& sync = _fields.sync;
    _begin();
    std::exception_ptr failure;
    try {
        bool signedIn = true;
        if (account.pendingChallengeId()) {
            co_await account.completeLogin(codeController);
        } else {
            signedIn = co_await account.login(usernameController, passwordController);
            if (!signedIn && shown()) {
                // The second factor's step replaces the credentials.
                passwordController.clear();
                changed.emit();
            }
        }
        if (signedIn) {
            // A new session starts with both switches off and no sync history, even when the
            // page has gone meanwhile.
            co_await sync.resetAfterLogout();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!shown()) {
        co_return;
    }
    passwordController.clear();
    codeController.clear();
    _end(failure);
}

Task<void> BrowserProfilePageState::signOut() {
    if (_busy) {
        co_return;
    }
    LifetimeWatch watch = _lifetime.watch();
    BrowserAccountService& account = _fields.account;
    BrowserLightSync& sync = _fields.sync;
    _begin();
    try {
        co_await account.logout();
        // Only after the service has ended the session: a failed logout keeps the sync state.
        co_await sync.resetAfterLogout();
    } catch (const std::exception&) {
        // The local session is gone either way; signing out reports nothing.
    }
    if (watch.alive() && _isShown()) {
        _busy = false;
        changed.emit();
    }
}

Task<void> BrowserProfilePageState::manage() {
    if (_busy) {
        co_return;
    }
    LifetimeWatch watch = _lifetime.watch();
    auto shown = [&] { return watch.alive() && _isShown(); };
    BrowserAccountService& account = _fields.account;
    _begin();
    std::exception_ptr failure;
    try {
        std::string url = co_await account.accountManagementUrl(language());
        if (!shown()) {
            co_return;
        }
        _leaveFor(std::move(url));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!shown()) {
        co_return;
    }
    _end(failure);
}

void BrowserProfilePageState::openOfficial() {
    _leaveFor(_fields.account.origin() + "/" + language() + "/register/");
}

Task<void> BrowserProfilePageState::setBookmarksSync(bool on) {
    return _setSwitch(_fields.sync.enableBookmarks(on));
}

Task<void> BrowserProfilePageState::setPreferencesSync(bool on) {
    return _setSwitch(_fields.sync.enablePreferences(on));
}

Task<void> BrowserProfilePageState::_setSwitch(Task<void> enabling) {
    LifetimeWatch watch = _lifetime.watch();
    std::exception_ptr failure;
    try {
        co_await std::move(enabling);
    } catch (...) {
        failure = std::current_exception();
    }
    // Also after a refusal or a failed write: the switch then shows what the engine holds.
    if (watch.alive() && _isShown()) {
        changed.emit();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

Task<void> BrowserProfilePageState::syncNow() {
    return _showSync(_fields.sync.syncNow());
}

Task<void> BrowserProfilePageState::followRunningSync() {
    if (!_fields.sync.cycleRunning()) {
        return []() -> Task<void> { co_return; }();
    }
    return _showSync(_fields.sync.joinCycle());
}

Task<void> BrowserProfilePageState::_showSync(Task<void> cycle) {
    LifetimeWatch watch = _lifetime.watch();
    _begin();
    std::exception_ptr failure;
    try {
        co_await std::move(cycle);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!watch.alive() || !_isShown()) {
        co_return;
    }
    _end(failure);
}

Task<void> BrowserProfilePageState::showDevices() {
    LifetimeWatch watch = _lifetime.watch();
    auto shown = [&] { return watch.alive() && _isShown(); };
    BrowserAccountService& account = _fields.account;
    std::optional<std::string> refusal;
    Devices devices;
    try {
        devices = co_await account.devices();
    } catch (const BrowserAccountError& error) {
        refusal = error.code();
    }
    if (!shown()) {
        co_return;
    }
    if (refusal) {
        _error = std::move(refusal);
        changed.emit();
    } else if (_hooks.showDevices) {
        _hooks.showDevices(std::move(devices));
    }
}

void BrowserProfilePageState::toggleRevealPassword() {
    _revealPassword = !_revealPassword;
    changed.emit();
}

std::string BrowserProfilePageState::identityText() const {
    const auto& profile = _fields.account.profile();
    if (!profile) {
        return t("ui_core_without_account");
    }
    return profile->username + "\n" + profile->emailMasked;
}

std::string BrowserProfilePageState::serviceText() const {
    return t("ui_account_service") + ": " + _fields.account.origin();
}

std::string BrowserProfilePageState::lastSyncText() const {
    std::int64_t lastSyncAt = _fields.sync.lastSyncAt();
    if (lastSyncAt == 0) {
        return t("ui_not_enabled");
    }
    return t("ui_last_sync") + ": " + localTimeText(lastSyncAt);
}

}  // namespace quillfern
