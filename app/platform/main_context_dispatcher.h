#pragma once

#include <glib.h>

#include <functional>
#include <memory>

namespace quillfern {

// Hands callbacks from any thread to the main context that created the dispatcher, where they
// run in the order they were posted. Callbacks still queued when the dispatcher goes away run
// anyway: they belong to awaiting tasks, which must be resumed.
class MainContextDispatcher {
  public:
    MainContextDispatcher();

    void post(std::function<void()> callback) const;

  private:
    struct Queue;
    static gboolean drain(gpointer queue);

    std::shared_ptr<Queue> _queue;
};

}  // namespace quillfern
