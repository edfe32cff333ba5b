#pragma once

#include <string>

#include "async/cancellable.h"
#include "async/lifetime.h"
#include "async/task.h"
#include "content/download_handoff.h"
#include "core/browser_home_state.h"
#include "core/dialogs.h"
#include "core/notices.h"
#include "platform/documents.h"
#include "platform/part_file_record.h"

namespace quillfern {

class DownloadFile;

// The window's downloads: asks where a download goes (the browser itself or the desktop's
// hand-off), fetches it into the documents folder and records it. Several run at once, each on
// its own; destroying this object cancels those still running, leaving no partial file. Each
// part file is noted in `parts` while it is written, so that one left by a browser that could
// not end its downloads is removed at the next start.
class Downloads {
  public:
    Downloads(BrowserHomeState& state, Documents& documents, Dialogs& dialogs, Notices& notices,
              DownloadHandoff& handoff, PartFileRecord parts);
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // For every download the web view reports. Refused in a private tab; otherwise asks the
    // user when the desktop can take the download, and downloads by itself when it cannot.
    Task<void> chooseDownloadDestination(std::string address);
    // Fetches `address` into the documents folder under a name of its own, records it at the
    // front of the download list and says so in a notice; "ui_failed" when it fails.
    Task<void> download(std::string address);

  private:
    Task<void> handOff(std::string address);
    void record(const DownloadFile& file, const std::string& address);
    void notice(std::string_view key, std::string suffix = "");

    BrowserHomeState& _state;
    Documents& _documents;
    Dialogs& _dialogs;
    Notices& _notices;
    DownloadHandoff& _handoff;
    PartFileRecord _parts;
    Cancellable _cancellable;
    Lifetime _lifetime;
};

}  // namespace quillfern
