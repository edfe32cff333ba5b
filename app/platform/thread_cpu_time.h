#pragma once

#include <time.h>

#include <chrono>

namespace quillfern {

// The processor time the calling thread has used, user and system. Unlike the wall clock, it
// leaves out the time the thread waited for a core, so a loaded machine does not stretch it.
inline std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace quillfern
