#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace quillfern::test {

// A clock that shows what the test sets.
class ManualClock : public Clock {
  public:
    explicit ManualClock(std::int64_t nowMs = 1'700'000'000'000) : _nowMs(nowMs) {}
    std::int64_t nowMs() const override { return _nowMs; }
    void set(std::int64_t nowMs) { _nowMs = nowMs; }

  private:
    std::int64_t _nowMs;
};

}  // namespace quillfern::test
