// The 15-bit linear congruential generator of the C run-time the programs were written
// for, so that results that hang on rand() repeat exactly: seed 1 gives 41, 18467, 6334...
#pragma once

#include <cstdint>

namespace platform {

class Rand15 {
public:
    static constexpr int kMax = 0x7FFF;

    explicit Rand15(uint32_t seed = 1) : state_(seed) {}
    void Seed(uint32_t seed) { state_ = seed; }
    // The next value in [0, kMax].
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFFu);
    }

    // The process-wide generator that stands for srand/rand (one thread at a time).
    static Rand15& Global();

private:
    uint32_t state_;
};

}  // namespace platform
