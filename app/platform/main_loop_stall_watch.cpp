/*
 * Samples the main thread's CPU time from a high-priority timer and logs a debug line whenever the
 * CPU time between two ticks exceeds a frame.
 */
#include "platform/main_loop_stall_watch.h"

#include <algorithm>
#include <chrono>

#include "platform/startup_timing.h"
#include "platform/thread_cpu_time.h"

namespace quillfern {
namespace {

constexpr const char* kLogDomain = "Quillfern-Timing";
constexpr guint kTickMs = 4;
constexpr gint64 kFrameUs = 16'000;

gint64 threadCpuUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(threadCpuTime()).count();
}

}  // namespace

MainLoopStallWatch::MainLoopStallWatch() {
    // When debug messages of the domain would be dropped, no timer is added and _source stays 0,
    // which the destructor checks.
    if (g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, kLogDomain)) {
        return;
    }
    _lastWallUs = g_get_monotonic_time();
    _lastCpuUs = threadCpuUs();
    // The timer holds a raw pointer to this watch; the destructor removes the source before the
    // watch goes away.
    _source =
        g_timeout_add_full(G_PRIORITY_HIGH, kTickMs, &MainLoopStallWatch::onTick, this, nullptr);
}

MainLoopStallWatch::~MainLoopStallWatch() {
    if (_source != 0) {
        g_source_remove(_source);
    }
}

gboolean MainLoopStallWatch::onTick(gpointer self) {
    auto& watch = *static_cast<MainLoopStallWatch*>(self);
    const gint64 wall = g_get_monotonic_time();
    const gint64 cpu = threadCpuUs();
    const gint64 held = cpu - watch._lastCpuUs;
    // A step that held the thread for 20 ms of CPU time gives held = 20,000 µs, which is above
    // kFrameUs, so 20.0 ms is logged; a 10 ms step passes silently.
    if (held > kFrameUs) {
        watch._longestUs = std::max(watch._longestUs, held);
        // Stamped like the start-up phases, so that each stall can be placed among them.
        g_log(kLogDomain, G_LOG_LEVEL_DEBUG,
              "%7.1f ms  main loop held %.1f ms of CPU time (%.1f ms on the wall clock; longest "
              "so far %.1f ms)",
              msSinceProcessStart(), static_cast<double>(held) / 1000.0,
              static_cast<double>(wall - watch._lastWallUs) / 1000.0,
              static_cast<double>(watch._longestUs) / 1000.0);
    }
    // Both baselines move on every tick, stall or not, so each interval is measured on its own.
    watch._lastWallUs = wall;
    watch._lastCpuUs = cpu;
    return G_SOURCE_CONTINUE;
}

}  // namespace quillfern
