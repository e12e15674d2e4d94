// Feeds arbitrary bytes to Lensfit's JPEG decoder; a few bytes may declare any size, so the
// pixel limit must refuse before the rows are allocated.
#include <cstddef>
#include <cstdint>

#include "calib/image/dib.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    lensfit::SetDecodePixelLimit(1u << 20);
    const std::string path = fuzzsupport::AsFile(data, size, "in.jpg");
    lensfit::CDib image;
    if (image.CreateFromJpeg(path)) {
        uint32_t r[256], g[256], b[256];
        image.GetHistogram(r, g, b);
        image.SaveJpeg(fuzzsupport::Folder() + "out.jpg");
    }
    return 0;
}
