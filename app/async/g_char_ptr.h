#pragma once

#include <glib.h>

#include <memory>

namespace quillfern {

// Sole owner of memory GLib handed over to be released with g_free, a string mostly.
struct GFreeDeleter {
    void operator()(void* memory) const { g_free(memory); }
};
template <typename T>
using GFreePtr = std::unique_ptr<T, GFreeDeleter>;
using GCharPtr = GFreePtr<char>;

}  // namespace quillfern
