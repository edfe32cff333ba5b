#pragma once

#include <cstddef>
#include <span>

#include "platform/random_source.h"

namespace quillfern::test {

// Deterministic "random" bytes: a running counter, so that every draw differs from the last.
class CountingRandomSource : public RandomSource {
  public:
    explicit CountingRandomSource(unsigned char first = 0) : _next(first) {}
    void fill(std::span<std::byte> bytes) override {
        for (std::byte& byte : bytes) {
            byte = std::byte{_next++};
        }
    }

  private:
    unsigned char _next;
};

}  // namespace quillfern::test
