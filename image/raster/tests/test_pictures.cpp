// The test pictures and the BMP and TIFF bytes the image library writes of them.
#include "image/raster/tests/test_pictures.h"

#include <gtest/gtest.h>

#include "image/raster/image_stream.h"

namespace image_test {

// A failed write is recorded as a non-fatal test failure, so the caller still gets back whatever
// bytes the stream holds.
std::vector<uint8_t> BmpBytes(const CDib& image) {
    MemoryImageStream stream;
    EXPECT_TRUE(image.Write(stream));
    return stream.data();
}

std::vector<uint8_t> TiffBytes(const CDib& image) {
    MemoryImageStream stream;
    EXPECT_TRUE(image.WriteTiff(stream));
    return stream.data();
}

// Gives three bytes per pixel, red first, without row padding. Any depth other than 8 is read as
// 24-bit, so only these two depths may be passed.
std::vector<uint8_t> TopDownRgb(const CDib& image) {
    std::vector<uint8_t> rgb;
    const int w = image.Width();
    const int h = image.Height();
    // The cast comes first so that the product is computed in size_t and not in int.
    rgb.reserve(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = image.GetStoredRow(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            if (image.GetBitCount() == 8) {
                const RgbQuad& q = image.GetColorTable()[row[x]];
                rgb.insert(rgb.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
            } else {
                const uint8_t* p = row + 3 * x;
                // Pixels are stored blue, green, red, hence the reversed order.
                rgb.insert(rgb.end(), {p[2], p[1], p[0]});
            }
        }
    }
    return rgb;
}

CDibEx MakeRgbImage(int width, int height) {
    CDibEx image;
    image.CreateImage(width, height, 24, 0, false, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Sums past 255 wrap: x = 40, y = 0 gives 280, stored as 24.
            uint8_t bgr[3] = {static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(x + 3 * y),
                              static_cast<uint8_t>(x * y + 11)};
            image.SetPixel(bgr, x, y, kChannelBgr);
        }
    }
    return image;
}

CDibEx MakeGreyImage(int width, int height) {
    CDibEx image;
    image.CreateImage(width, height, 8, 256, true, 0);
    image.GetHeader()->biClrUsed = 0;  // as grey files decode: the default table size
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t v = static_cast<uint8_t>(x * 5 + y * 3);
            image.SetPixel(&v, x, y, 0);
        }
    }
    return image;
}

CDibEx MakePaletteImage(int width, int height) {
    CDibEx image;
    image.CreateImage(width, height, 8, 256, false, 0);
    RgbQuad* table = image.GetColorTable();
    for (int i = 0; i < 256; ++i) {
        // The second value wraps from i = 86 on: 258 becomes 2.
        table[i] = {static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3),
                    static_cast<uint8_t>(i / 2), 0};
    }
    image.MakePalette();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Indices stay within 0..96, so table entries from 97 up are never used by a pixel;
            // (10, 8) gives 98 % 97 = 1.
            uint8_t v = static_cast<uint8_t>((x + y * 11) % 97);
            image.SetPixel(&v, x, y, 0);
        }
    }
    return image;
}

}  // namespace image_test
