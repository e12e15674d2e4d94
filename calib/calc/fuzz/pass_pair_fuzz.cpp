// Feeds arbitrary bytes as the two image-coordinate files of an auto-focus stereo pair: byte
// 0 picks the stage and whether the check reads both files turned, the rest is the left file,
// a NUL byte and the right file. The pair is oriented at both stages, its transformation
// fitted and applied, and the last pass point checked, as the auto-focus run does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "calib/calc/auto_focus.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    if (size < 1)
        return 0;
    const int stage = 1 + (data[0] & 1);
    const bool turned = (data[0] & 2) != 0;
    ++data, --size;
    const void* nul = size > 0 ? std::memchr(data, 0, size) : nullptr;
    const size_t leftSize = nul ? size_t(static_cast<const uint8_t*>(nul) - data) : size;
    const size_t rightAt = nul ? leftSize + 1 : size;
    namespace af = lensfit::autofocus;
    af::State s;
    s.pixel.pixelX = s.pixel.pixelY = 0.005;
    s.pixel.xp = 7.5;
    s.pixel.yp = 5.0;
    s.initialFocal = s.focal = 20.0;
    s.workK1 = 1e-4;
    s.threads = 1;
    s.leftFile = fuzzsupport::AsFile(data, leftSize, "left.swc");
    s.rightFile = fuzzsupport::AsFile(data + rightAt, size - rightAt, "right.swc");
    std::vector<double> transform(9, 0.0);
    for (int k = 1; k <= 2; ++k)
        if (af::OrientStereoPair(s, k, transform)) {
            double x = 0, y = 0;
            af::ApplyPairTransform(transform, 1.0, -2.0, x, y);
        }
    af::ComputePairTransform(s, stage, transform);
    af::CheckAddedPassPoint(s, stage, turned);
    return 0;
}
