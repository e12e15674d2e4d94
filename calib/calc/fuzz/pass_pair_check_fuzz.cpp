// Feeds arbitrary bytes as the two image-coordinate files of an auto-focus stereo pair and
// checks its last pass point as the auto-focus run does: byte 0's bit 0 picks the stage and
// bit 1 whether the check reads both files turned, its upper six bits the reference error the
// pair's orientation left before the check (0 to 3.9 pixels in sixteenths); the rest is the
// left file, a NUL byte and the right file. The orientation of the pair itself is
// fuzz_pass_pair.
#include "calib/calc/fuzz/pass_pair_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    namespace af = lensfit::autofocus;
    uint8_t choices = 0;
    af::State s;
    if (!passpairfuzz::PairState(data, size, choices, s))
        return 0;
    s.referenceError = (choices >> 2) / 16.0;
    af::CheckAddedPassPoint(s, 1 + (choices & 1), (choices & 2) != 0);
    return 0;
}
