// The records of a device-independent bitmap as BMP files and packed images hold them:
// the 40-byte info header, the old 12-byte core header and the 4-byte colour-table entry.
// One definition for every library that reads, writes or draws such images. All fields
// are little-endian in files, as on the machines the programs run on.
#pragma once

#include <cstdint>

namespace platform {

// The 40-byte info header. The defaults describe an uncompressed 24-bit image of no size.
struct BitmapInfoHeader {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;  // positive: rows stored bottom-up
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 24;    // 1, 4, 8 (colour table), 16, 24 or 32
    std::uint32_t biCompression = 0;  // 0: uncompressed
    std::uint32_t biSizeImage = 0;    // 0: stride x height
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;  // 0: the default for the bit count
    std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// The old 12-byte core header (OS/2 bitmaps); its colour table has 3-byte entries.
struct BitmapCoreHeader {
    std::uint32_t bcSize = 12;
    std::uint16_t bcWidth = 0;
    std::uint16_t bcHeight = 0;
    std::uint16_t bcPlanes = 1;
    std::uint16_t bcBitCount = 24;
};
static_assert(sizeof(BitmapCoreHeader) == 12);

// One colour-table entry: blue, green, red, 0.
struct RgbQuad {
    std::uint8_t rgbBlue;
    std::uint8_t rgbGreen;
    std::uint8_t rgbRed;
    std::uint8_t rgbReserved;
};
static_assert(sizeof(RgbQuad) == 4);

// One entry of a logical palette built from a colour table.
struct PaletteEntry {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t flags;
};

// Sizes of the BMP file header and of the info header.
inline constexpr int kBmpFileHeaderSize = 14;
inline constexpr int kBmpInfoHeaderSize = 40;

// Bytes per stored row: the row padded to a multiple of four bytes.
constexpr std::int64_t DibRowStride(std::int64_t width, int bitCount) {
    return ((static_cast<std::int64_t>(bitCount) * width + 31) / 32) * 4;
}

}  // namespace platform
