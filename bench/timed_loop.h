#pragma once

#include <glib.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/thread_cpu_time.h"
#include "ui/after_next_frame.h"

namespace quillfern::bench {

using WallClock = std::chrono::steady_clock;

inline double milliseconds(WallClock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The main thread's processor time: a step that waited for a core on a loaded machine does not
// count as long.
inline double threadCpuMs() {
    return std::chrono::duration<double, std::milli>(threadCpuTime()).count();
}

// Turns the main loop until `done`, timing each turn in processor time; gives up after a
// minute.
class TimedLoop {
  public:
    template <typename Done>
    bool runUntil(Done done) {
        auto end = WallClock::now() + std::chrono::minutes(1);
        while (!done()) {
            if (WallClock::now() > end) {
                return false;
            }
            double start = threadCpuMs();
            g_main_context_iteration(nullptr, TRUE);
            record(threadCpuMs() - start);
        }
        return true;
    }
    // Runs `work` as one step of the loop, as a handler of the loop's sources would.
    template <typename Work>
    void step(Work work) {
        double start = threadCpuMs();
        work();
        record(threadCpuMs() - start);
    }
    // Turns the loop until `widget` has painted a frame more.
    bool nextFrame(Gtk::Widget& widget) {
        bool painted = false;
        afterNextFrame(widget, [&painted] { painted = true; });
        return runUntil([&] { return painted; });
    }

    // Starts a new stretch of steps to report on.
    void reset() {
        longest = 0;
        steps.clear();
    }
    double median() {
        if (steps.empty()) {
            return 0;
        }
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        return steps[steps.size() / 2];
    }

    double longest = 0;
    std::vector<double> steps;

  private:
    void record(double step) {
        longest = std::max(longest, step);
        steps.push_back(step);
    }
};

}  // namespace quillfern::bench
