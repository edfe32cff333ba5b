#pragma once

#include <glib.h>

#include <memory>

namespace quillfern {

// Sole owner of one reference to an immutable GBytes buffer.
struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

}  // namespace quillfern
