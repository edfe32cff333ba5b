#include "platform/startup_timing.h"

#include <glib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

namespace quillfern {
namespace {

constexpr const char* kLogDomain = "Quillfern-Timing";

double nowSinceBootMs() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// When the kernel started this process, in the same clock: the 22nd field of /proc/self/stat,
// in clock ticks since boot. The process's own name (field 2) may hold spaces, so the fields
// are counted from after its closing parenthesis.
double processStartSinceBootMs() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) {
        return nowSinceBootMs();
    }
    std::istringstream fields(text.substr(nameEnd + 2));
    std::string field;
    // Field 3 (the state) comes first here; the start time is field 22.
    for (int number = 3; number < 22 && fields >> field; ++number) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) {
        return nowSinceBootMs();
    }
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

double msSinceProcessStart() {
    static const double processStart = processStartSinceBootMs();
    return nowSinceBootMs() - processStart;
}

void markStartupPhase(std::string_view phase) {
    static std::mutex guard;
    static std::set<std::string, std::less<>> marked;
    std::lock_guard lock(guard);
    if (marked.contains(phase)) {
        return;
    }
    marked.emplace(phase);
    g_log(kLogDomain, G_LOG_LEVEL_DEBUG, "%7.1f ms  %.*s", msSinceProcessStart(),
          static_cast<int>(phase.size()), phase.data());
}

}  // namespace quillfern
