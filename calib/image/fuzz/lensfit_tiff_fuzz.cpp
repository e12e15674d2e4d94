// Feeds arbitrary bytes to Lensfit's TIFF readers: whole image, thumbnail and size.
#include <cstddef>
#include <cstdint>

#include "calib/image/dib.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    // 1 << 22 is 4194304 pixels, for example 2048 x 2048.
    lensfit::SetDecodePixelLimit(1u << 22);
    const std::string path = fuzzsupport::AsFile(data, size, "in.tif");
    lensfit::GetTiffImageSize(path);
    {
        // The inner scope ends this File before the path is opened again, so the thumbnail reader
        // gets a fresh one and not the position ReadTiff left.
        platform::File file(path, platform::open_flags::kRead);
        lensfit::CDib image;
        if (image.ReadTiff(file)) {
            uint32_t r[256], g[256], b[256];
            image.GetHistogram(r, g, b);
            lensfit::CDib thumb;
            thumb.ResampleToSize(&image, 9, 4);
        }
    }
    platform::File file(path, platform::open_flags::kRead);
    lensfit::TiffSizeReport report;
    lensfit::GlobalBlock block = lensfit::ReadTiffThumbnailToGlobal(file, 13, 7, &report);
    if (block) {
        lensfit::CDib thumb;
        // Locked in a statement of its own: within the call below, the block might be moved from
        // before Lock ran.
        uint8_t* header = block.Lock();
        thumb.AttachMemory(header, true, std::move(block));
        uint32_t r[256], g[256], b[256];
        thumb.GetHistogram(r, g, b);
    }
    return 0;
}
