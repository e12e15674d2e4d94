// What the auto-focus pair targets share: the input's byte 0 holds the target's choices,
// the rest is the left image-coordinate file, a NUL byte and the right file, written where
// the run reads them, with the pixel and camera the run starts from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "calib/calc/auto_focus.h"
#include "tests/support/fuzz_support.h"

namespace passpairfuzz {

// The state the auto-focus run holds when it orients the pair; false for an empty input.
inline bool PairState(const uint8_t* data, size_t size, uint8_t& choices,
                      lensfit::autofocus::State& s) {
    if (size < 1)
        return false;
    choices = data[0];
    ++data, --size;
    const void* nul = size > 0 ? std::memchr(data, 0, size) : nullptr;
    const size_t leftSize = nul ? size_t(static_cast<const uint8_t*>(nul) - data) : size;
    const size_t rightAt = nul ? leftSize + 1 : size;
    s.pixel.pixelX = s.pixel.pixelY = 0.005;
    s.pixel.xp = 7.5;
    s.pixel.yp = 5.0;
    s.initialFocal = s.focal = 20.0;
    s.workK1 = 1e-4;
    s.threads = 1;
    s.leftFile = fuzzsupport::AsFile(data, leftSize, "left.swc");
    s.rightFile = fuzzsupport::AsFile(data + rightAt, size - rightAt, "right.swc");
    return true;
}

}  // namespace passpairfuzz
