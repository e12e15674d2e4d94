// Feeds arbitrary bytes to Lensfit's BMP stream reader and the mapped reader, then uses
// what they accept: copies, statistics, resampling and writing must stay inside the image.
#include <cstddef>
#include <cstdint>

#include "calib/image/dib.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    lensfit::SetDecodePixelLimit(1u << 22);
    const std::string path = fuzzsupport::AsFile(data, size, "in.bmp");
    for (int mapped = 0; mapped < 2; ++mapped) {
        lensfit::CDib image;
        bool ok;
        if (mapped) {
            ok = image.OpenMappedBmp(path);
        } else {
            platform::File file(path, platform::open_flags::kRead);
            ok = image.ReadBmp(file);
        }
        if (!ok)
            continue;
        const lensfit::DibPoint size = image.GetDimensions();
        uint32_t r[256], g[256], b[256];
        image.GetHistogram(r, g, b);
        lensfit::CDib::ChannelRange lo, hi;
        image.GetValueRange(lo, hi);
        double mean;
        image.GetMeanInRect({0, 0, size.x, size.y}, mean);
        lensfit::CDibEx copy;
        copy = image;
        lensfit::CDib thumb, grey;
        thumb.ResampleToSize(&image, 7, 5);
        thumb.ShrinkByInteger(&image, 2);
        image.ToGray8(grey);
        platform::File out(fuzzsupport::Folder() + "out.bmp",
                           platform::open_flags::kWrite | platform::open_flags::kCreate);
        image.Write(out);
    }
    return 0;
}
