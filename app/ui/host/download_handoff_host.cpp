/*
 * Answers the download hand-off channel. handle checks the arguments, opens the server's response
 * to learn the file's size, asks through the chooser where to save, then spawns fetch and answers
 * true once a place is chosen. fetch writes the response into that file, emitting progress as
 * bytes arrive, then sends a desktop notification and emits finished. Both coroutines watch the
 * host's lifetime and take their own reference to its cancellable, and check the watch after their
 * awaits before touching the host. The default chooser is the toolkit's native save dialog,
 * awaited through a completion that its response signal fills.
 */
#include "ui/host/download_handoff_host.h"

#include "async/cancelled.h"
#include "async/completion.h"
#include "async/g_char_ptr.h"
#include "async/g_object_ptr.h"
#include "async/spawn.h"
#include "content/download_error.h"
#include "content/download_file.h"
#include "content/download_handoff.h"
#include "content/download_response.h"

namespace quillfern {
namespace {

// "Save download: report.csv (105.0 kB)", the size in the desktop's units and language.
std::string chooserTitle(const SuggestedDownload& download, const DownloadHandoffHost::Texts& t) {
    std::string size = t("ui_size_unknown");
    if (download.size) {
        // g_format_size uses decimal units, e.g. 105000 bytes gives "105.0 kB"; GCharPtr frees the
        // string it returns.
        GCharPtr formatted(g_format_size(static_cast<guint64>(*download.size)));
        size = formatted.get();
    }
    return t("ui_save_download") + ": " + download.name + " (" + size + ")";
}

// The desktop's save dialog, starting in the downloads folder with the suggested name. Its
// buttons are the toolkit's own, in the desktop's language.
Task<std::optional<std::filesystem::path>> askWhereToSave(GtkWindow* parent,
                                                          SuggestedDownload download,
                                                          DownloadHandoffHost::Texts t) {
    // Null button labels leave the toolkit's own accept and cancel texts.
    auto chooser = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        chooserTitle(download, t).c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
    auto* fileChooser = GTK_FILE_CHOOSER(chooser.get());
    // When the downloads folder is unknown the dialog keeps its own starting folder.
    if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
        auto folder = GObjectPtr<GFile>::adopt(g_file_new_for_path(downloads));
        gtk_file_chooser_set_current_folder(fileChooser, folder.get(), nullptr);
    }
    gtk_file_chooser_set_current_name(fileChooser, download.name.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);

    Completion<int> answered;
    // This copy belongs to the signal connection and is deleted by its destroy notifier when the
    // connection is released.
    auto* slot = new Completion<int>(answered);
    g_signal_connect_data(
        chooser.get(), "response", G_CALLBACK(+[](GtkNativeDialog*, int response, gpointer data) {
            static_cast<Completion<int>*>(data)->complete(response);
        }),
        slot, [](gpointer data, GClosure*) { delete static_cast<Completion<int>*>(data); },
        GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser.get()));
    // Any response but accept, including closing the dialog, means no destination.
    int response = co_await answered;
    if (response != GTK_RESPONSE_ACCEPT) {
        co_return std::nullopt;
    }
    auto file = GObjectPtr<GFile>::adopt(gtk_file_chooser_get_file(fileChooser));
    // A chosen file without a local path gives no destination either.
    GCharPtr path(file ? g_file_get_path(file.get()) : nullptr);
    if (!path) {
        co_return std::nullopt;
    }
    co_return std::filesystem::path(path.get());
}

// The answer's head comes before the dialog, as in a browser, so that the dialog can tell the
// size. A failure here fails the hand-off, which the browser says.
Task<DownloadResponse> openForChoice(std::string source, GCancellable* cancellable) {
    try {
        // Only DownloadError becomes a method error; any other exception passes through unchanged.
        co_return co_await DownloadResponse::open(std::move(source), cancellable);
    } catch (const DownloadError& error) {
        throw MethodCallError("download_failed", error.what());
    }
}

}  // namespace

DownloadHandoffHost::DownloadHandoffHost(MethodMessenger& messenger,
                                         std::function<GtkWindow*()> parent, Texts t)
    : DownloadHandoffHost(
          messenger, [parent = std::move(parent), t = std::move(t)](SuggestedDownload download) {
              return askWhereToSave(parent ? parent() : nullptr, std::move(download), t);
          }) {}

DownloadHandoffHost::DownloadHandoffHost(MethodMessenger& messenger, ChooseDestination choose)
    : _channel(messenger, DownloadHandoff::kChannelName, ChannelSide::host),
      _choose(std::move(choose)) {
    _channel.setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
}

Task<nlohmann::json> DownloadHandoffHost::handle(MethodCall call) {
    // Answers true only while a default display exists.
    if (call.method == "available") {
        // Without a display there is nobody to ask where to save.
        co_return gdk_display_get_default() != nullptr;
    }
    if (call.method != "send") {
        throw MethodCallError("not_implemented", "no method " + call.method);
    }
    const auto& arguments = call.arguments;
    // source must be a string; a missing or non-string displayName leaves the name "download".
    if (!arguments.is_object() || !arguments.value("source", nlohmann::json()).is_string()) {
        throw MethodCallError("bad_argument", "send needs a source address");
    }
    std::string source = arguments["source"];
    std::string name = "download";
    if (auto found = arguments.find("displayName");
        found != arguments.end() && found->is_string()) {
        name = *found;
    }
    // Taken before the first await, so a host destroyed while the response opens or the user
    // chooses is noticed afterwards.
    auto alive = _lifetime.watch();
    auto cancellable = GObjectPtr<GCancellable>::retain(_cancellable.get());
    auto response = co_await openForChoice(source, cancellable.get());
    if (!alive.alive()) {
        co_return false;
    }
    SuggestedDownload suggested{.name = name, .size = response.fileSize()};
    auto destination = co_await _choose(std::move(suggested));
    if (!destination || !alive.alive()) {
        co_return false;  // the user kept it: the hand-off itself went well
    }
    // The call answers as soon as the download is spawned; fetch runs on its own.
    spawn(fetch(std::move(response), std::move(source), std::move(*destination)),
          "downloading a handed-off file");
    co_return true;
}

Task<void> DownloadHandoffHost::fetch(DownloadResponse response, std::string source,
                                      std::filesystem::path destination) {
    auto alive = _lifetime.watch();
    auto cancellable = GObjectPtr<GCancellable>::retain(_cancellable.get());
    std::string name = destination.filename().string();
    // Stays false on any failure except cancellation, which returns with no notification and no
    // finished signal.
    bool complete = false;
    try {
        auto total = response.fileSize();
        auto file = co_await DownloadFile::replace(destination, cancellable.get());
        // Progress is emitted only while the host lives; total comes from the response head and
        // may be empty.
        co_await file.fill(response, cancellable.get(), [&](std::int64_t written) {
            if (alive.alive()) {
                progress.emit(destination, written, total);
            }
        });
        complete = true;
    } catch (const Cancelled&) {
        co_return;
    } catch (const std::exception& error) {
        // Other failures are only logged here; the user hears of them through the notification
        // below.
        g_debug("Handed-off download of %s failed: %s", source.c_str(), error.what());
    }
    if (!alive.alive()) {
        co_return;
    }
    notify(complete ? "Download complete" : "Download failed", name);
    finished.emit(destination, complete);
}

void DownloadHandoffHost::notify(const std::string& title, const std::string& body) {
    GApplication* application = g_application_get_default();
    // Without a running application no notification is sent, but finished is still emitted.
    if (application == nullptr) {
        return;
    }
    auto notification = GObjectPtr<GNotification>::adopt(g_notification_new(title.c_str()));
    g_notification_set_body(notification.get(), body.c_str());
    // A null id means the notification cannot be replaced or withdrawn later.
    g_application_send_notification(application, nullptr, notification.get());
}

}  // namespace quillfern
