#pragma once

#include "platform/clock.h"

namespace quillfern {

// The system's wall clock.
class SystemClock final : public Clock {
  public:
    std::int64_t nowMs() const override;
};

}  // namespace quillfern
