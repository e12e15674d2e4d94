// Feeds arbitrary bytes to the JPEG size probe and decoders: into memory, scaled for a
// thumbnail and into a mapped cache. A few bytes may declare any size, so the pixel cap
// must refuse before anything is allocated.
#include <cstddef>
#include <cstdint>

#include "image/raster/dib.h"
#include "image/raster/jpeg_io.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    SetImagePixelLimit(1u << 20);
    const std::string path = fuzzsupport::AsFile(data, size, "in.jpg");
    int width = 0, height = 0;
    GetJpegImageSize(path, width, height);
    CDib image;
    if (image.LoadJpeg(path)) {
        uint32_t r[256], g[256], b[256];
        image.GetHistogram(r, g, b);
    }
    image.LoadJpegScaled(path, 16, 12);
    image.LoadJpegCached(path, fuzzsupport::Folder() + "cache.bmp");
    return 0;
}
