#pragma once

#include <webkit/webkit.h>

#include "async/g_object_ptr.h"
#include "content/content_blocker.h"
#include "content/ready_web_view.h"
#include "platform/profile_paths.h"

namespace quillfern {

// The web engine of one profile: the network session and web context that every normal view
// shares, the content blockers, and one view made ahead of need. Made before the window is
// built, so that the engine's network and web processes start and the rules are looked up
// while the window's construction and first frame keep the main thread busy.
class ProfileEngine {
  public:
    explicit ProfileEngine(const ProfilePaths& paths);
    ProfileEngine(const ProfileEngine&) = delete;
    ProfileEngine& operator=(const ProfileEngine&) = delete;

    WebKitNetworkSession* session() const { return _session.get(); }
    WebKitWebContext* context() const { return _context.get(); }
    ContentBlocker& blocker() { return _blocker; }
    ReadyWebView& readyView() { return _readyView; }

  private:
    GObjectPtr<WebKitNetworkSession> _session;
    GObjectPtr<WebKitWebContext> _context;
    ContentBlocker _blocker;
    ReadyWebView _readyView;
};

}  // namespace quillfern
