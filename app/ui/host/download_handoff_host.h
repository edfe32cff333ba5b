#pragma once

#include <gtk/gtk.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "async/cancellable.h"
#include "async/lifetime.h"
#include "async/task.h"
#include "content/download_response.h"
#include "platform/method_channel.h"

namespace quillfern {

// A download waiting for the user to say where it goes.
struct SuggestedDownload {
    std::string name;
    // The file's size, when the server told it.
    std::optional<std::int64_t> size;
};

// The desktop's end of the download hand-off channel: "available" while there is a display to
// ask on; "send" asks the server for the file, then the user where to save it (naming the file
// and its size), answers once the user has chosen, then downloads there in the background and
// tells the result in a desktop notification.
class DownloadHandoffHost {
  public:
    // Asks where to save `download`; none when the user cancels.
    using ChooseDestination =
        std::function<Task<std::optional<std::filesystem::path>>(SuggestedDownload download)>;
    using Texts = std::function<std::string(std::string_view key)>;

    // `parent`: the window the save dialog belongs to, asked each time; may give null. `t`: the
    // interface's texts, for the dialog.
    DownloadHandoffHost(MethodMessenger& messenger, std::function<GtkWindow*()> parent, Texts t);
    // With a chooser of the caller's own in place of the desktop's file chooser.
    DownloadHandoffHost(MethodMessenger& messenger, ChooseDestination choose);
    DownloadHandoffHost(const DownloadHandoffHost&) = delete;
    DownloadHandoffHost& operator=(const DownloadHandoffHost&) = delete;

    // Bytes written to `path` so far, and the whole size when the server gave it.
    sigc::signal<void(const std::filesystem::path& path, std::int64_t written,
                      std::optional<std::int64_t> total)>
        progress;
    // A download that ended: its file, and whether it arrived whole (a failed one is deleted).
    sigc::signal<void(const std::filesystem::path& path, bool complete)> finished;

  private:
    Task<nlohmann::json> handle(MethodCall call);
    Task<void> fetch(DownloadResponse response, std::string source,
                     std::filesystem::path destination);
    void notify(const std::string& title, const std::string& body);

    MethodChannel _channel;
    ChooseDestination _choose;
    Cancellable _cancellable;
    Lifetime _lifetime;
};

}  // namespace quillfern
