// Feeds arbitrary bytes to the BMP stream reader and uses what it accepts: copies, pixel
// and histogram access, resampling and writing must stay inside what the image allocated.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/raster/dib.h"
#include "image/raster/image_stream.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    SetImagePixelLimit(1u << 22);
    MemoryImageStream stream(std::vector<uint8_t>(data, data + size));
    CDib dib;
    if (!dib.Read(stream))
        return 0;
    CDib copy(dib);
    uint32_t r[256], g[256], b[256];
    copy.GetHistogram(r, g, b);
    uint8_t pixel[3];
    copy.GetPixel(pixel, copy.Width() - 1, copy.Height() - 1, kChannelBgr);
    CDib shrunk;
    shrunk.ShrinkByInteger(&copy, 2);
    MemoryImageStream out;
    copy.Write(out);
    return 0;
}
