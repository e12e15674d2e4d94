// Small synthetic pictures for the image library's tests.
#include "calib/image/tests/test_images.h"

namespace lensfit::test {

// Builds small pictures from arithmetic on x and y, so tests can repeat them without picture
// files. The makers create an image and then set it pixel by pixel, as 24-bit colour, as grey or
// as indices into a colour table. TopDownRgb turns such an image into plain RGB bytes for
// comparison.
CDibEx MakeRgb(int width, int height) {
    CDibEx image;
    image.CreateImage(width, height, 24, 0, false, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t bgr[3] = {static_cast<uint8_t>(x * 7 + y),
                                    static_cast<uint8_t>(x + 3 * y + 40),
                                    static_cast<uint8_t>(x * y + 11)};
            image.SetPixel(bgr, x, y, kModeBgr);
        }
    }
    return image;
}

CDibEx MakeGrey(int width, int height) {
    CDibEx image;
    image.CreateImage(width, height, 8, 256, true, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto v = static_cast<uint8_t>(x * 5 + y * 3);
            image.SetPixel(&v, x, y, 0);
        }
    }
    return image;
}

CDibEx MakePalette(int width, int height) {
    CDibEx image;
    image.CreateImage(width, height, 8, 256, false, 0);
    RgbQuad* table = image.GetColorTable();
    // Blue falls, green wraps at a byte (entry 86 gets 258 - 256 = 2) and red rises at half speed,
    // so the table cannot pass for a grey ramp.
    for (int i = 0; i < 256; ++i)
        table[i] = {static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3),
                    static_cast<uint8_t>(i / 2), 0};
    // Comes after the table is filled, so the call finds the final colours.
    image.MakePalette();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Indices stay within 0 to 96, so later table entries go unused.
            const auto v = static_cast<uint8_t>((x + y * 11) % 97);
            image.SetPixel(&v, x, y, 0);
        }
    }
    return image;
}

std::vector<uint8_t> TopDownRgb(const CDib& image) {
    std::vector<uint8_t> rgb;
    const DibPoint size = image.GetDimensions();
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            uint8_t p[3];
            image.GetPixel(p, x, y, kModeBgr);
            if (image.GetHeader()->biBitCount == 8) {
                // With 8 bits a pixel, p[0] is a table index, not a colour.
                const RgbQuad& q = image.GetColorTable()[p[0]];
                rgb.insert(rgb.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
            } else {
                rgb.insert(rgb.end(), {p[2], p[1], p[0]});
            }
        }
    }
    return rgb;
}

}  // namespace lensfit::test
