// The tone curve of the contrast adjustment: a power curve whose exponent follows a
// slider position from 0 (darkest) over 50 (unchanged) to 100 (brightest).
#pragma once

#include <array>
#include <cstdint>

namespace lensfit {

// Entry i of the curve for the position (clamped to 0..100): below 50 the exponent is
// 1 / (1 - (50 - p) / 50), rounded to the nearest integer; from 50 on it is 1 - (p - 50) / 50,
// rounded down.
std::array<int, 256> BuildToneCurve(int position);

// The colour table the document takes: the low byte of the 256 entries for red, green
// and blue in turn.
std::array<uint8_t, 768> ToneTable(const std::array<int, 256>& curve);

}  // namespace lensfit
