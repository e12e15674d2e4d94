/*
 * Measures a packed bitmap in memory from its header alone. The first four bytes hold the header's
 * size, which picks the core or the info layout, and fields are copied out with memcpy, so the
 * pointer needs no alignment. The colour count gives the palette bytes, and header plus palette
 * leads to the pixels.
 */
#include "image/raster/dib_header.h"

#include <cstring>

namespace {

uint32_t HeaderSize(const void* header) {
    uint32_t size;
    std::memcpy(&size, header, sizeof size);
    return size;
}

BitmapInfoHeader Info(const void* header) {
    BitmapInfoHeader info;
    std::memcpy(&info, header, sizeof info);
    return info;
}

BitmapCoreHeader Core(const void* header) {
    BitmapCoreHeader core;
    std::memcpy(&core, header, sizeof core);
    return core;
}

}  // namespace

bool IsCoreHeader(const void* header) {
    return HeaderSize(header) == sizeof(BitmapCoreHeader);
}

int32_t DibWidth(const void* header) {
    return IsCoreHeader(header) ? Core(header).bcWidth : Info(header).biWidth;
}

int32_t DibHeight(const void* header) {
    return IsCoreHeader(header) ? Core(header).bcHeight : Info(header).biHeight;
}

uint32_t DibNumColors(const void* header) {
    int bits;
    if (IsCoreHeader(header)) {
        bits = Core(header).bcBitCount;
    } else {
        BitmapInfoHeader info = Info(header);
        if (info.biClrUsed != 0)
            return info.biClrUsed;
        bits = info.biBitCount;
    }
    switch (bits) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

uint32_t DibPaletteSize(const void* header) {
    return DibNumColors(header) * (IsCoreHeader(header) ? 3 : 4);
}

// With a 40-byte header, 8 bits and biClrUsed 0, the palette takes 256 * 4 = 1024 bytes, so the
// pixels start at byte 1064.
uint8_t* FindDibBits(void* header) {
    return static_cast<uint8_t*>(header) + HeaderSize(header) + DibPaletteSize(header);
}

const uint8_t* FindDibBits(const void* header) {
    return static_cast<const uint8_t*>(header) + HeaderSize(header) + DibPaletteSize(header);
}
