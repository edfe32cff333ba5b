#pragma once

#include <webkit/webkit.h>

#include <filesystem>

#include "async/g_object_ptr.h"

namespace quillfern {

// The network session of a profile's normal tabs: website data under `data`, the HTTP cache
// under `cache`, and cookies kept in an SQLite file beside the website data so that sign-ins
// survive a restart (the engine keeps them in memory only unless told otherwise). Third-party
// cookies are refused. The engine keeps the pages' icons in a database beside the website data
// (private tabs have sessions of their own, which keep none).
GObjectPtr<WebKitNetworkSession> openProfileSession(const std::filesystem::path& data,
                                                    const std::filesystem::path& cache);

}  // namespace quillfern
