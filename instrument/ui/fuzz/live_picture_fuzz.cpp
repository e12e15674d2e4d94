// Feeds arbitrary bytes, as the instrument's picture stream delivers them, to the live
// view's decoders: whatever the JPEG data declares (sizes, components, markers, a picture
// cut short), the decoder writes only into the frame it was given, whose size also comes
// from the input, and the RGB565 conversion reads only the pixels of that frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "instrument/ui/live_view_worker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int width = 1 + data[0] % 96, height = 1 + data[1] % 64;
    data += 2;
    size -= 2;
    const int stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> rows(std::size_t(stride) * height);
    DecodeLiveJpeg(data, size, rows.data(), stride, width, height);
    if (size >= std::size_t(width) * height * 2)
        Rgb565ToRows(data, rows.data(), stride, width, height);
    return 0;
}
