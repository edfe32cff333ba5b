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

// A file a download is written into. The bytes go into a hidden part file beside it
// (".<name>.part", the name cut short where that would be too long a file name), which takes the
// file's name only once the body is whole, so that even a killed browser leaves no file under a
// download's name that is not complete. A failure of `fill` deletes the part.
class DownloadFile {
  public:
    // Called with the bytes written so far.
    using Progress = std::function<void(std::int64_t written)>;

    // A download into `folder` under the first name that is free, once it is whole, among
    // `name`, "1-" + `name`, "2-" + `name`, ... (each cut to a file name's length). The name is
    // claimed without replacing anything, so two downloads running at once never share a file, and
    // nothing that already exists there (a file, a link) is ever written through. `name` must be a
    // plain file name, which the folder's own path check enforces.
    static Task<DownloadFile> reserve(std::filesystem::path folder, std::string name,
                                      GCancellable* cancellable);
    // A download that replaces `path` once it is whole (a place the user chose).
    static Task<DownloadFile> replace(std::filesystem::path path, GCancellable* cancellable);

    // Where the file is once `fill` has ended: the name it took.
    const std::filesystem::path& path() const { return _path; }
    // Where the bytes go until then.
    const std::filesystem::path& partPath() const { return _partPath; }

    // Streams the body of `response` into the file until it ends, checks that it is the whole
    // body, then closes the file. On any failure the file is deleted and the failure rethrown:
    // no partial file is left behind.
    Task<void> fill(const DownloadResponse& response, GCancellable* cancellable,
                    Progress progress = {});

  private:
    enum class Naming { firstFree, replace };

    DownloadFile(std::filesystem::path path, Naming naming, std::filesystem::path partPath,
                 GObjectPtr<GFile> part, GObjectPtr<GFileOutputStream> stream)
        : _path(std::move(path)),
          _naming(naming),
          _partPath(std::move(partPath)),
          _part(std::move(part)),
          _stream(std::move(stream)) {}

    static Task<DownloadFile> createPart(std::filesystem::path path, Naming naming,
                                         GCancellable* cancellable);
    // Gives the part file its name; sets `_path` to the name it took.
    Task<void> takeName();
    Task<void> discard();

    // The name asked for, then the one taken.
    std::filesystem::path _path;
    Naming _naming;
    std::filesystem::path _partPath;
    GObjectPtr<GFile> _part;
    GObjectPtr<GFileOutputStream> _stream;
};

}  // namespace quillfern
