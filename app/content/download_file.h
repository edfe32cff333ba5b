#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "async/g_object_ptr.h"
#include "async/task.h"
#include "content/download_response.h"

namespace quillfern {

// A file a download is written into. Until `fill` has finished it is a partial file, and a
// failure of `fill` deletes it.
class DownloadFile {
  public:
    // Called with the bytes written so far.
    using Progress = std::function<void(std::int64_t written)>;

    // Creates the first name that is free among `name`, "1-" + `name`, "2-" + `name`, ... in
    // `folder`. Creation is exclusive, so two downloads running at once never share a file,
    // and nothing that already exists there (a file, a link) is ever written through.
    // `name` must be a plain file name, which the folder's own path check enforces.
    static Task<DownloadFile> reserve(std::filesystem::path folder, std::string name,
                                      GCancellable* cancellable);
    // Opens `path` for writing, emptying it when it exists (a place the user chose).
    static Task<DownloadFile> replace(std::filesystem::path path, GCancellable* cancellable);

    const std::filesystem::path& path() const { return _path; }

    // Streams the body of `response` into the file until it ends, checks that it is the whole
    // body, then closes the file. On any failure the file is deleted and the failure rethrown:
    // no partial file is left behind.
    Task<void> fill(const DownloadResponse& response, GCancellable* cancellable,
                    Progress progress = {});

  private:
    DownloadFile(std::filesystem::path path, GObjectPtr<GFile> file,
                 GObjectPtr<GFileOutputStream> stream)
        : _path(std::move(path)), _file(std::move(file)), _stream(std::move(stream)) {}

    Task<void> discard();

    std::filesystem::path _path;
    GObjectPtr<GFile> _file;
    GObjectPtr<GFileOutputStream> _stream;
};

}  // namespace quillfern
