#pragma once

#include <chrono>
#include <cstdint>

namespace quillfern::server {

// Wall-clock time in milliseconds since 1970-01-01 UTC: the unit of every stored time and of
// the sync wire format. Tests hand in their own clock to move time on.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;
};

class SystemClock : public Clock {
  public:
    std::int64_t nowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace quillfern::server
