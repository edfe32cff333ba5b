#pragma once

#include <webkit/webkit.h>

#include "async/g_object_ptr.h"
#include "content/profile_session.h"
#include "support/temp_dir.h"

namespace quillfern::test {

// The profile folder and network session that every engine test of this program shares. The
// engine shuts its network process down once the last session and view are gone, and a view
// made while that happens can fail its first load with an internal engine error; with one
// session for the whole program, as the browser itself has, that never happens between tests.
struct SharedProfile {
    TempDir folder;
    GObjectPtr<WebKitNetworkSession> session =
        openProfileSession(folder.path() / "data", folder.path() / "cache");
};

inline SharedProfile& sharedProfile() {
    static SharedProfile profile;
    return profile;
}

}  // namespace quillfern::test
