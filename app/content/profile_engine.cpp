/*
 * Members are built in their declared order, so the ready view gets the session and context made
 * just before it; web data goes under data/web and the cache under cache/web.
 */
#include "content/profile_engine.h"

#include "content/profile_session.h"
#include "content/profile_web_context.h"

namespace quillfern {

ProfileEngine::ProfileEngine(const ProfilePaths& paths)
    : _session(openProfileSession(paths.data / "web", paths.cache / "web")),
      _context(openProfileWebContext()),
      _blocker(paths.data / "content-filters"),
      _readyView(_context.get(), _session.get()) {}

}  // namespace quillfern
