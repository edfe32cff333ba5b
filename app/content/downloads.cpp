/*
 * Runs a window's downloads as coroutines. chooseDownloadDestination refuses private tabs, asks
 * the hand-off whether the desktop can take the download, and then either downloads at once or
 * lets a dialog choose between the browser and the hand-off. download finds the documents folder,
 * opens the response and reserves a file. It notes the part path on a background thread, fills the
 * file, forgets the note, and records the result in the shared state. After every await, a
 * Lifetime watch is checked before any member is touched, because the object may be destroyed
 * while a coroutine waits.
 */
#include "content/downloads.h"

#include <glib.h>

#include "async/cancelled.h"
#include "content/download_address.h"
#include "content/download_file.h"
#include "content/download_response.h"
#include "platform/background_call.h"

namespace quillfern {
namespace {

// Fixed texts, the same in every language.
constexpr const char* kInBrowserButton = "QUILLFERN Browser";
// These button texts are not looked up in the catalogue.
constexpr const char* kHandOffButton = "QUILLFERN Download";

// The note of a part file, none when it could not be made: the download goes on, only a
// browser killed during it would leave the part file behind.
Task<std::optional<std::filesystem::path>> notePart(PartFileRecord parts,
                                                    std::filesystem::path part) {
    // Captured by value. When noting fails, the error is logged and the download continues with no
    // note.
    std::function<std::filesystem::path()> noting = [parts, part] { return parts.note(part); };
    try {
        co_return co_await backgroundCall(std::move(noting));
    } catch (const std::exception& error) {
        g_warning("Could not note the part file %s: %s", part.c_str(), error.what());
        co_return std::nullopt;
    }
}

// Without a note, as when noting failed, there is nothing to forget.
Task<void> forgetPart(PartFileRecord parts, std::optional<std::filesystem::path> note) {
    if (!note) {
        co_return;
    }
    // The returned value is thrown away; only the side effect on `parts` matters.
    std::function<bool()> forgetting = [parts, note = *note] {
        parts.forget(note);
        return true;
    };
    (void)co_await backgroundCall(std::move(forgetting));
}

}  // namespace

Downloads::Downloads(BrowserHomeState& state, Documents& documents, Dialogs& dialogs,
                     Notices& notices, DownloadHandoff& handoff, PartFileRecord parts)
    : _state(state),
      _documents(documents),
      _dialogs(dialogs),
      _notices(notices),
      _handoff(handoff),
      _parts(std::move(parts)) {}

Task<void> Downloads::chooseDownloadDestination(std::string address) {
    // Checked before anything else, so a private tab never reaches the hand-off or the dialog.
    if (_state.tab().isPrivate) {
        notice("ui_download_blocked_in_private_tab");
        co_return;
    }
    auto alive = _lifetime.watch();
    bool available = co_await _handoff.available();
    // The hand-off query may outlast this object; stop without touching members if it is gone.
    if (!alive.alive()) {
        co_return;
    }
    // When the desktop cannot take the download, no dialog is shown.
    if (!available) {
        co_await download(std::move(address));
        co_return;
    }
    // Named first: see the co_await rule in async/task.h.
    DialogRequest request{
        .title = _state.t("ui_downloads"),
        .plainButton = kInBrowserButton,
        .filledButton = kHandOffButton,
    };
    auto answer = co_await _dialogs.ask(std::move(request));
    // No answer means the dialog was dismissed, so nothing happens.
    if (!alive.alive() || !answer) {
        co_return;
    }
    // The plain button is the in-browser choice; the filled one hands the download off.
    if (answer->button == DialogButton::plain) {
        co_await download(std::move(address));
    } else {
        co_await handOff(std::move(address));
    }
}

Task<void> Downloads::handOff(std::string address) {
    // An address that does not parse is dropped without a notice.
    auto parsed = DownloadAddress::parse(address);
    if (!parsed) {
        co_return;
    }
    auto alive = _lifetime.watch();
    try {
        co_await _handoff.send(address, parsed->displayName());
    } catch (const std::exception& error) {
        g_debug("Handing a download to the desktop failed: %s", error.what());
        // The notice is shown only while this object still exists.
        if (alive.alive()) {
            notice("ui_failed");
        }
    }
}

Task<void> Downloads::download(std::string address) {
    // Checked again here because download is also called directly, not only through the dialog.
    if (_state.tab().isPrivate) {
        notice("ui_download_blocked_in_private_tab");
        co_return;
    }
    auto parsed = DownloadAddress::parse(address);
    if (!parsed) {
        co_return;
    }
    auto alive = _lifetime.watch();
    // A reference of its own, so the GCancellable stays valid while this download runs, even if
    // this object and its Cancellable are destroyed first.
    auto cancellable = GObjectPtr<GCancellable>::retain(_cancellable.get());
    // A copy: the download may run on after this object is gone.
    const PartFileRecord parts = _parts;
    std::filesystem::path folder;
    // A missing documents folder ends the download silently, with no notice.
    try {
        folder = co_await _documents.folder();
    } catch (const std::exception& error) {
        g_debug("No documents folder for a download: %s", error.what());
        co_return;
    }
    try {
        auto response = co_await DownloadResponse::open(address, cancellable.get());
        auto file = co_await DownloadFile::reserve(folder, parsed->fileName(), cancellable.get());
        std::optional<std::filesystem::path> note = co_await notePart(parts, file.partPath());
        // The failure is kept and rethrown after forgetPart, because a co_await is not allowed
        // inside a catch handler.
        std::exception_ptr failure;
        try {
            co_await file.fill(response, cancellable.get());
        } catch (...) {
            failure = std::current_exception();
        }
        // The part file is gone either way: the download has it, or the failure deleted it.
        co_await forgetPart(parts, note);
        if (failure) {
            std::rethrow_exception(failure);
        }
        // Recording writes into `_state`, so it is done only while this object exists.
        if (alive.alive()) {
            record(file, address);
        }
    } catch (const Cancelled&) {
        // This object is gone, and the window with it: nobody to tell.
    } catch (const std::exception& error) {
        // Any other failure is logged with the address, and the user sees "ui_failed" if the
        // window is still there.
        g_debug("Download of %s failed: %s", address.c_str(), error.what());
        if (alive.alive()) {
            notice("ui_failed");
        }
    }
}

// Inserts the entry at the front of the list inside a state update, starts persisting it, then
// shows "ui_complete" followed by ": " and the file name.
void Downloads::record(const DownloadFile& file, const std::string& address) {
    std::string name = file.path().filename().string();
    _state.update([&] {
        _state.downloads.insert(
            _state.downloads.begin(),
            Entry{{"name", name}, {"path", file.path().string()}, {"url", address}});
    });
    _state.startPersist();
    notice("ui_complete", ": " + name);
}

// The suffix goes after the translated text unchanged.
void Downloads::notice(std::string_view key, std::string suffix) {
    _notices.notice(_state.t(key) + suffix);
}

}  // namespace quillfern
