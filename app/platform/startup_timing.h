#pragma once

#include <string_view>

namespace quillfern {

// Logs how far into the process's life a phase of start-up was reached, in milliseconds since
// the process started, under the log domain "Quillfern-Timing" (shown with
// G_MESSAGES_DEBUG=Quillfern-Timing). Only the first mark of each phase is logged, so the same
// call on every later page or window costs a lookup and says nothing.
void markStartupPhase(std::string_view phase);

// Milliseconds since the kernel started this process.
double msSinceProcessStart();

}  // namespace quillfern
