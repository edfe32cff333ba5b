#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>

#include "async/task.h"

namespace quillfern {

// Copies `from` into `to` until `from` ends, without closing either. The next piece is read
// while the last one is written, and no more than two pieces are ever held in memory.
// `progress` gets the bytes written so far. Gives the number of bytes copied. Throws
// DownloadError on a failed read or write, `Cancelled` when `cancellable` fires.
Task<std::int64_t> copyStream(GInputStream* from, GOutputStream* to, GCancellable* cancellable,
                              std::function<void(std::int64_t)> progress);

}  // namespace quillfern
