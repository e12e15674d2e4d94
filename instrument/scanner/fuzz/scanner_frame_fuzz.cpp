// Feeds arbitrary bytes to the camera's JPEG frame decoder, as a live frame of each video
// size and as a still of the smallest photo size: the frame's own header decides nothing
// about the memory written.
#include <cstddef>
#include <cstdint>

#include "instrument/scanner/cam_calib.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    static const int kSizes[][2] = {{200, 150}, {400, 300}, {16, 8}};
    for (const auto& s : kSizes) {
        CDib image;
        if (image.CreateImage(s[1], s[0], 24, 0, false, 0))
            DecodePortraitJpeg(data, size, image);
    }
    return 0;
}
