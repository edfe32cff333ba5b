#include "content/download_file.h"

#include "async/cancelled.h"
#include "async/gio_call.h"
#include "content/download_error.h"
#include "content/download_stream.h"

namespace quillfern {
namespace {

[[noreturn]] void throwFor(const GErrorPtr& error) {
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        throw Cancelled();
    }
    throw DownloadError(error ? error->message : "Download failed");
}

}  // namespace

Task<DownloadFile> DownloadFile::reserve(std::filesystem::path folder, std::string name,
                                         GCancellable* cancellable) {
    auto held = GObjectPtr<GCancellable>::retain(cancellable);
    for (long n = 0;; ++n) {
        std::string candidate = n == 0 ? name : std::to_string(n) + "-" + name;
        auto path = folder / candidate;
        // The name comes from a web address: whatever it holds, the file goes into `folder`.
        if (path.parent_path() != folder || path.filename() != candidate) {
            throw DownloadError("Download name leaves the folder: " + name);
        }
        auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
        auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
            g_file_create_async(file.get(), G_FILE_CREATE_NONE, G_PRIORITY_DEFAULT, held.get(),
                                done, data);
        });
        GErrorPtr error;
        auto stream = GObjectPtr<GFileOutputStream>::adopt(
            g_file_create_finish(file.get(), result.get(), error.out()));
        if (stream) {
            co_return DownloadFile(std::move(path), std::move(file), std::move(stream));
        }
        if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_EXISTS)) {
            throwFor(error);
        }
    }
}

Task<DownloadFile> DownloadFile::replace(std::filesystem::path path, GCancellable* cancellable) {
    auto held = GObjectPtr<GCancellable>::retain(cancellable);
    auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
    auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        g_file_replace_async(file.get(), nullptr, FALSE, G_FILE_CREATE_NONE, G_PRIORITY_DEFAULT,
                             held.get(), done, data);
    });
    GErrorPtr error;
    auto stream = GObjectPtr<GFileOutputStream>::adopt(
        g_file_replace_finish(file.get(), result.get(), error.out()));
    if (!stream) {
        throwFor(error);
    }
    co_return DownloadFile(std::move(path), std::move(file), std::move(stream));
}

Task<void> DownloadFile::fill(const DownloadResponse& response, GCancellable* cancellable,
                              Progress progress) {
    auto held = GObjectPtr<GCancellable>::retain(cancellable);
    auto* out = G_OUTPUT_STREAM(_stream.get());
    std::exception_ptr failure;
    try {
        response.requireWhole(
            co_await copyStream(response.body(), out, held.get(), std::move(progress)));
        // Closing flushes the last bytes; only a closed file is a complete one.
        auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
            g_output_stream_close_async(out, G_PRIORITY_DEFAULT, held.get(), done, data);
        });
        GErrorPtr error;
        if (!g_output_stream_close_finish(out, result.get(), error.out())) {
            throwFor(error);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await discard();
        std::rethrow_exception(failure);
    }
}

Task<void> DownloadFile::discard() {
    // Closed first, so that no write still queued lands after the deletion. Neither step may be
    // cancelled: the partial file goes even when the download was.
    auto* out = G_OUTPUT_STREAM(_stream.get());
    if (!g_output_stream_is_closed(out)) {
        auto closed = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
            g_output_stream_close_async(out, G_PRIORITY_DEFAULT, nullptr, done, data);
        });
        g_output_stream_close_finish(out, closed.get(), nullptr);
    }
    auto deleted = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        g_file_delete_async(_file.get(), G_PRIORITY_DEFAULT, nullptr, done, data);
    });
    GErrorPtr error;
    if (!g_file_delete_finish(_file.get(), deleted.get(), error.out()) &&
        !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
        g_warning("Could not delete the partial download %s: %s", _path.c_str(), error->message);
    }
}

}  // namespace quillfern
