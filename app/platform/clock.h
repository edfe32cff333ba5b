#pragma once

#include <cstdint>

namespace quillfern {

// Wall-clock time as milliseconds since 1970-01-01 UTC.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;
};

}  // namespace quillfern
