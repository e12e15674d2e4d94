// Small synthetic pictures for the image library's tests.
#include "calib/image/tests/test_images.h"

#include "tests/support/file_bytes.h"

namespace lensfit::test {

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
    for (int i = 0; i < 256; ++i)
        table[i] = {static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3),
                    static_cast<uint8_t>(i / 2), 0};
    image.MakePalette();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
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
                const RgbQuad& q = image.GetColorTable()[p[0]];
                rgb.insert(rgb.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
            } else {
                rgb.insert(rgb.end(), {p[2], p[1], p[0]});
            }
        }
    }
    return rgb;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string bytes = testsupport::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    testsupport::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

void PutLe16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

}  // namespace lensfit::test
