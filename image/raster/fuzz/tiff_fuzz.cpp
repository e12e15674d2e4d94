// Feeds arbitrary bytes to the TIFF size probe, the full reader (into memory and into a
// mapped cache) and the thumbnail reader; what they accept is read pixel by pixel.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/raster/dib.h"
#include "image/raster/image_stream.h"
#include "image/raster/tiff_io.h"
#include "platform/base/file.h"
#include "tests/support/fuzz_support.h"

namespace {

void Touch(const CDib& image) {
    uint32_t r[256], g[256], b[256];
    image.GetHistogram(r, g, b);
    uint8_t pixel[3];
    image.GetPixel(pixel, image.Width() - 1, 0, kChannelBgr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    SetImagePixelLimit(1u << 22);
    const std::vector<uint8_t> bytes(data, data + size);
    {
        MemoryImageStream stream(bytes);
        int width = 0, height = 0;
        ProbeTiffStream(stream, "probe.tif", width, height);
    }
    {
        MemoryImageStream stream(bytes);
        CDib image;
        if (image.ReadTiffFile(stream, "full.tif"))
            Touch(image);
    }
    for (int side : {5, 16}) {
        MemoryImageStream stream(bytes);
        CDib thumb;
        if (thumb.ReadTiffToMemory(stream, side, side - 1))
            Touch(thumb);
    }
    const std::string path = fuzzsupport::AsFile(data, size, "in.tif");
    platform::File file;
    if (file.Open(path, platform::open_flags::kRead)) {
        CDib cached;
        if (cached.ReadTiff(file, fuzzsupport::Folder() + "cache.bmp"))
            Touch(cached);
    }
    return 0;
}
