#pragma once

#include "platform/random_source.h"

namespace quillfern {

// The kernel's random generator through getrandom(2). Throws std::system_error if the kernel
// refuses.
class SystemRandomSource final : public RandomSource {
  public:
    void fill(std::span<std::byte> bytes) override;
};

}  // namespace quillfern
