#pragma once

#include <gio/gio.h>

#include <chrono>

namespace quillfern {

// Cancels a wait that takes longer than allowed. While the object lives, a main-loop timer runs
// that cancels `cancellable` when it fires; `expired()` then tells a time-out apart from any
// other cancellation. Destroying it first stops the timer.
class TimeLimit {
  public:
    TimeLimit(std::chrono::milliseconds limit, GCancellable* cancellable);
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;
    ~TimeLimit();

    bool expired() const { return _expired; }

  private:
    static gboolean onExpired(gpointer data);

    GCancellable* _cancellable;
    guint _source = 0;
    bool _expired = false;
};

}  // namespace quillfern
