#pragma once

#include <gio/gio.h>

#include "async/g_object_ptr.h"

namespace quillfern {

// The cancellation of an object's pending waits. An object that starts asynchronous work owns
// one and hands `get()` to its waits; destroying it cancels them, so that no continuation of a
// dead object runs on.
class Cancellable {
  public:
    Cancellable() : _cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;
    ~Cancellable() { cancel(); }

    GCancellable* get() const { return _cancellable.get(); }
    void cancel() { g_cancellable_cancel(_cancellable.get()); }

  private:
    GObjectPtr<GCancellable> _cancellable;
};

}  // namespace quillfern
