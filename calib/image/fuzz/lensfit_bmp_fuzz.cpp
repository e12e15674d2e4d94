// Feeds arbitrary bytes to Lensfit's BMP stream reader and the mapped reader, then uses
// what they accept: copies, statistics, resampling and writing must stay inside the image,
// and 4-bit and 8-bit rows must come back from their run-length form unchanged. The bytes
// are also given to the run-length decoder as a stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "calib/image/dib.h"
#include "tests/support/fuzz_support.h"

namespace {

// The pixels of every row (not the padding) of 4-bit or 8-bit plain rows.
bool SamePixels(const lensfit::CDib& a, const lensfit::CDib& b) {
    const lensfit::DibPoint size = a.GetDimensions();
    const int bits = a.GetHeader()->biBitCount;
    const int64_t stride = a.GetRowBytes();
    for (int y = 0; y < size.y; ++y) {
        const uint8_t* p = a.GetPixels() + stride * y;
        const uint8_t* q = b.GetPixels() + stride * y;
        for (int x = 0; x < size.x; ++x) {
            const int u = bits == 8 ? p[x] : (x % 2 == 0 ? p[x / 2] >> 4 : p[x / 2] & 0x0F);
            const int v = bits == 8 ? q[x] : (x % 2 == 0 ? q[x / 2] >> 4 : q[x / 2] & 0x0F);
            if (u != v)
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    lensfit::SetDecodePixelLimit(1u << 22);
    for (const int bits : {4, 8}) {
        std::vector<uint8_t> rows(size_t(platform::DibRowStride(37, bits)) * 11);
        lensfit::DecodeRle(data, size, 37, 11, bits, rows.data());
    }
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
        const int bits = image.GetHeader()->biBitCount;
        if ((bits == 4 || bits == 8) && size.x > 0 && size.y > 0) {
            lensfit::CDibEx encoded;
            encoded = image;
            if (encoded.Compress(nullptr, true)) {
                if (!encoded.IsCompressed() || encoded.GetPixel(nullptr, 0, 0, 0) ||
                    !encoded.Compress(nullptr, false) || !SamePixels(encoded, image))
                    std::abort();
            }
        }
        platform::File out(fuzzsupport::Folder() + "out.bmp",
                           platform::open_flags::kWrite | platform::open_flags::kCreate);
        image.Write(out);
    }
    return 0;
}
