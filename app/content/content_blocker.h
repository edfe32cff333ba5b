#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/cancellable.h"
#include "async/completion.h"
#include "async/g_object_ptr.h"
#include "async/lifetime.h"
#include "async/task.h"
#include "content/content_filter.h"

namespace quillfern {

class ContentBlockerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The compiled form of `basicBlockers`, kept in a filter store in the profile. Compiling is
// slow, so it happens once per profile: later starts load what the store holds, and only a
// changed rule list is compiled again (its identifier carries a hash of the rules).
class ContentBlocker {
  public:
    // `storePath`: the store's folder in the profile directory.
    explicit ContentBlocker(std::filesystem::path storePath);
    ContentBlocker(const ContentBlocker&) = delete;
    ContentBlocker& operator=(const ContentBlocker&) = delete;

    // The compiled rules; loads or compiles them on the first call, and every call made
    // meanwhile waits for the same work. Throws ContentBlockerError when they cannot be had;
    // a later call tries again.
    Task<ContentFilter> rules();
    // The rules when they are ready; null before.
    WebKitUserContentFilter* ready() const { return _filter.get(); }

    // The identifier the rules are stored under: it changes whenever the rules do.
    static std::string identifier();

  private:
    Task<ContentFilter> loadOrCompile();
    Task<void> removeStale();

    GObjectPtr<WebKitUserContentFilterStore> _store;
    ContentFilter _filter;
    bool _working = false;
    std::vector<Completion<ContentFilter>> _waiting;
    Cancellable _cancellable;
    Lifetime _lifetime;
};

}  // namespace quillfern
