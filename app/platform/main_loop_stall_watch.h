#pragma once

#include <glib.h>

namespace quillfern {

// While the log domain "Quillfern-Timing" is shown, logs each time the main loop was held
// longer than a frame (16 ms). A high-priority timer due every few milliseconds runs as soon as
// the step that holds the loop ends; the main thread's CPU time between two of its runs is how
// long that step worked. CPU time rather than the wall clock, so that on a loaded machine the
// time the process waited for a core is not taken for a stall (the wall time is logged beside
// it). Costs nothing when the domain is not shown: no timer is added.
class MainLoopStallWatch {
  public:
    MainLoopStallWatch();
    MainLoopStallWatch(const MainLoopStallWatch&) = delete;
    MainLoopStallWatch& operator=(const MainLoopStallWatch&) = delete;
    ~MainLoopStallWatch();

  private:
    static gboolean onTick(gpointer self);

    guint _source = 0;
    gint64 _lastWallUs = 0;
    gint64 _lastCpuUs = 0;
    gint64 _longestUs = 0;
};

}  // namespace quillfern
