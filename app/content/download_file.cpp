#include "content/download_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "async/cancelled.h"
#include "async/g_error_ptr.h"
#include "async/gio_call.h"
#include "content/download_error.h"
#include "content/download_file_names.h"
#include "content/download_stream.h"
#include "platform/background_call.h"

namespace quillfern {
namespace {

[[noreturn]] void throwFor(const GErrorPtr& error) {
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        throw Cancelled();
    }
    throw DownloadError(error ? error->message : "Download failed");
}

// Gives the part file the name `path`, replacing what is there, in one step.
std::filesystem::path movePart(const std::filesystem::path& part,
                               const std::filesystem::path& path) {
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        throw DownloadError("Cannot save " + path.string() + ": " + std::strerror(errno));
    }
    return path;
}

// Gives the part file the first name that is free among `path`'s name, "1-" + name, ... in its
// folder, never replacing anything: a name taken meanwhile by another download or program is
// passed over.
std::filesystem::path movePartToFreeName(const std::filesystem::path& part,
                                         const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    for (long n = 0;; ++n) {
        auto candidate = path.parent_path() / numberedFileName(name, n);
        if (renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            return candidate;
        }
        if (errno == EEXIST) {
            continue;
        }
        // A file system without that flag: a hard link fails on an existing name as well.
        if (errno == EINVAL || errno == ENOSYS) {
            if (link(part.c_str(), candidate.c_str()) == 0) {
                unlink(part.c_str());
                return candidate;
            }
            if (errno == EEXIST) {
                continue;
            }
        }
        throw DownloadError("Cannot save " + candidate.string() + ": " + std::strerror(errno));
    }
}

}  // namespace

Task<DownloadFile> DownloadFile::reserve(std::filesystem::path folder, std::string name,
                                         GCancellable* cancellable) {
    auto path = folder / name;
    // The name comes from a web address: whatever it holds, the file goes into `folder`.
    if (path.parent_path() != folder || path.filename() != name) {
        throw DownloadError("Download name leaves the folder: " + name);
    }
    co_return co_await createPart(std::move(path), Naming::firstFree, cancellable);
}

Task<DownloadFile> DownloadFile::replace(std::filesystem::path path, GCancellable* cancellable) {
    co_return co_await createPart(std::move(path), Naming::replace, cancellable);
}

Task<DownloadFile> DownloadFile::createPart(std::filesystem::path path, Naming naming,
                                            GCancellable* cancellable) {
    auto held = GObjectPtr<GCancellable>::retain(cancellable);
    const std::string name = path.filename().string();
    for (long n = 0;; ++n) {
        auto partPath = path.parent_path() / partFileName(name, n);
        auto part = GObjectPtr<GFile>::adopt(g_file_new_for_path(partPath.c_str()));
        auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
            g_file_create_async(part.get(), G_FILE_CREATE_NONE, G_PRIORITY_DEFAULT, held.get(),
                                done, data);
        });
        GErrorPtr error;
        auto stream = GObjectPtr<GFileOutputStream>::adopt(
            g_file_create_finish(part.get(), result.get(), error.out()));
        if (stream) {
            co_return DownloadFile(std::move(path), naming, std::move(partPath), std::move(part),
                                   std::move(stream));
        }
        if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_EXISTS)) {
            throwFor(error);
        }
    }
}

Task<void> DownloadFile::takeName() {
    const bool replacing = _naming == Naming::replace;
    std::function<std::filesystem::path()> naming = [path = _path, part = _partPath, replacing] {
        return replacing ? movePart(part, path) : movePartToFreeName(part, path);
    };
    _path = co_await backgroundCall(std::move(naming));
}

Task<void> DownloadFile::fill(const DownloadResponse& response, GCancellable* cancellable,
                              Progress progress) {
    auto held = GObjectPtr<GCancellable>::retain(cancellable);
    auto* out = G_OUTPUT_STREAM(_stream.get());
    std::exception_ptr failure;
    try {
        co_await copyStream(response.body(), out, held.get(), std::move(progress));
        response.requireWhole();
        // Closing flushes the last bytes; only a closed file is a complete one.
        auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
            g_output_stream_close_async(out, G_PRIORITY_DEFAULT, held.get(), done, data);
        });
        GErrorPtr error;
        if (!g_output_stream_close_finish(out, result.get(), error.out())) {
            throwFor(error);
        }
        co_await takeName();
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
        g_file_delete_async(_part.get(), G_PRIORITY_DEFAULT, nullptr, done, data);
    });
    GErrorPtr error;
    if (!g_file_delete_finish(_part.get(), deleted.get(), error.out()) &&
        !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
        g_warning("Could not delete the partial download %s: %s", _partPath.c_str(),
                  error->message);
    }
}

}  // namespace quillfern
