/*
 * Raises each brightness value to a power that depends on a slider position and repeats the
 * resulting curve three times as the byte table.
 */
#include "calib/measure/tone_curve.h"

#include <algorithm>
#include <cmath>

namespace lensfit {

std::array<int, 256> BuildToneCurve(int position) {
    const int p = std::clamp(position, 0, 100);
    std::array<int, 256> curve{};
    if (p < 50) {
        // Position 25 gives 1 - 25/50 = 0.5, so the exponent is 2; position 0 gives 0, which the
        // loop must not divide by.
        const double denominator = 1.0 - (50.0 - p) / 50.0;
        for (int i = 0; i < 256; ++i) {
            // p = 0 has an infinite exponent: every value but 255 becomes 0.
            const double v = denominator <= 0.0 ? (i == 255 ? 1.0 : 0.0)
                                                : std::pow(i / 255.0, 1.0 / denominator);
            curve[static_cast<size_t>(i)] = static_cast<int>(v * 255.0 + 0.5);
        }
    } else {
        // Position 75 gives exponent 0.5. At 100 it is 0, and pow(0, 0) is 1, so input 0 becomes
        // 255.
        const double g = 1.0 - (p - 50.0) / 50.0;
        for (int i = 0; i < 256; ++i)
            curve[static_cast<size_t>(i)] = static_cast<int>(std::pow(i / 255.0, g) * 255.0);
    }
    return curve;
}

std::array<uint8_t, 768> ToneTable(const std::array<int, 256>& curve) {
    std::array<uint8_t, 768> table{};
    for (size_t c = 0; c < 3; ++c)
        for (size_t i = 0; i < 256; ++i)
            table[c * 256 + i] = static_cast<uint8_t>(curve[i] & 0xFF);
    return table;
}

}  // namespace lensfit
