#pragma once

#include <gio/gio.h>

#include <chrono>

#include "async/task.h"

namespace quillfern {

// Resumes after `delay` on the main loop. Throws `Cancelled` when `cancellable` is cancelled
// first (or already was).
Task<void> sleepFor(std::chrono::milliseconds delay, GCancellable* cancellable = nullptr);

// Resumes on the next idle turn of the main loop, letting pending events run first. Long work
// awaits this between slices so that no single step holds the loop for long.
Task<void> yieldToMainLoop();

}  // namespace quillfern
