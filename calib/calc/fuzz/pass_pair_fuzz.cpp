// Feeds arbitrary bytes as the two image-coordinate files of an auto-focus stereo pair: byte
// 0's bit 0 picks the stage and bit 1 the road, the rest is the left file, a NUL byte and the
// right file. The pair is oriented and its transformation applied, or (bit 1) its
// transformation fitted alone, as the auto-focus run does. Each input makes one
// relative-orientation search; the check of the last pass point, a search of its own, is
// fuzz_pass_pair_check.
#include <vector>

#include "calib/calc/fuzz/pass_pair_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    namespace af = lensfit::autofocus;
    uint8_t choices = 0;
    af::State s;
    if (!passpairfuzz::PairState(data, size, choices, s))
        return 0;
    const int stage = 1 + (choices & 1);
    std::vector<double> transform(9, 0.0);
    if (choices & 2) {
        af::ComputePairTransform(s, stage, transform);
    } else if (af::OrientStereoPair(s, stage, transform)) {
        double x = 0, y = 0;
        af::ApplyPairTransform(transform, 1.0, -2.0, x, y);
    }
    return 0;
}
