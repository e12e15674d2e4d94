// Feeds arbitrary bytes to the mapped BMP reader (the rows stay in the file) and copies
// what it accepts into memory and into another mapped file: a header that lies about its
// rows must never make a copy run past a buffer.
#include <cstddef>
#include <cstdint>

#include "image/raster/dib.h"
#include "image/raster/image_stream.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.bmp");
    CDib mapped;
    if (!mapped.OpenMappedBmp(path))
        return 0;
    uint32_t r[256], g[256], b[256];
    mapped.GetHistogram(r, g, b);
    // Copies of large pictures are skipped: they would only measure the allocator.
    if (static_cast<uint64_t>(mapped.GetImageSize()) <= (16u << 20)) {
        CDib copy;
        copy = mapped;
        CDib shrunk;
        shrunk.ShrinkByInteger(&mapped, 3);
    }
    if (static_cast<uint64_t>(mapped.GetImageSize()) <= (1u << 20))
        mapped.WriteMappedBmp(fuzzsupport::Folder() + "out.bmp");
    return 0;
}
