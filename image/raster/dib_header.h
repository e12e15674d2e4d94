// Windows bitmap (DIB) header records and the helpers that read a packed image: a header
// (the 40-byte info header or the old 12-byte core header), its colour table and the pixel
// rows, contiguous in memory. All fields are little-endian, as in BMP files.
#pragma once

#include <cstdint>

// The 40-byte info header of a device-independent bitmap.
struct BitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;  // positive: rows stored bottom-up
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;  // 0: uncompressed
    uint32_t biSizeImage;    // 0: stride x height
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;  // 0: the default for the bit count
    uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// The old 12-byte core header (OS/2 bitmaps); its colour table has 3-byte entries.
struct BitmapCoreHeader {
    uint32_t bcSize;
    uint16_t bcWidth;
    uint16_t bcHeight;
    uint16_t bcPlanes;
    uint16_t bcBitCount;
};
static_assert(sizeof(BitmapCoreHeader) == 12);

// One colour-table entry: blue, green, red, 0.
struct RgbQuad {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};
static_assert(sizeof(RgbQuad) == 4);

// The 14-byte file header that precedes the info header in a BMP file.
constexpr int kBmpFileHeaderSize = 14;
constexpr int kBmpInfoHeaderSize = 40;

// True when the header is the 12-byte core header (told by its size field).
bool IsCoreHeader(const void* header);

// Width and height in pixels of the packed image's header.
int32_t DibWidth(const void* header);
int32_t DibHeight(const void* header);

// Colour-table entries: the colours-used count when set (info header), else 2, 16 or 256
// for 1, 4 and 8 bits per pixel, else 0.
uint32_t DibNumColors(const void* header);

// Colour-table size in bytes: 4 per entry, 3 for the core header.
uint32_t DibPaletteSize(const void* header);

// The address of the pixel rows: behind the header and its colour table.
uint8_t* FindDibBits(void* header);
const uint8_t* FindDibBits(const void* header);

// Bytes per stored row: the row padded to a multiple of four bytes.
constexpr int64_t DibRowStride(int64_t width, int bitCount) {
    return ((static_cast<int64_t>(bitCount) * width + 31) / 32) * 4;
}
