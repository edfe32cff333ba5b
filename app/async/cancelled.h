#pragma once

#include <stdexcept>

namespace quillfern {

// Thrown out of an awaited wait that was cancelled before it completed.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("cancelled") {}
};

}  // namespace quillfern
