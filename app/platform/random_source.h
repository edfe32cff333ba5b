#pragma once

#include <cstddef>
#include <span>

namespace quillfern {

// Cryptographically secure random bytes.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void fill(std::span<std::byte> bytes) = 0;
};

}  // namespace quillfern
