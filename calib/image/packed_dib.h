// Packed device-independent bitmaps in a memory block of their own: header, colour table
// and pixel rows in one block, as the TIFF reader makes them. The measuring functions work
// on any packed header (SceneWeaver's image library uses them as well); the others take
// and give whole blocks.
//
// Layout of the blocks made here: a 40-byte info header, 256 grey entries for 8 bits (none
// for 24), then rows of width x bytes-per-pixel bytes without padding, bottom row first.
// Bytes per pixel are 1 when the image has a colour table and 3 when it has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/bitmap_header.h"

namespace lensfit {

// A movable memory block, zeroed when made; the stand-in for a global memory handle. An
// empty block is the null handle.
class GlobalBlock {
public:
    GlobalBlock() = default;
    // A zeroed block of that many bytes; null when the memory is not available.
    static GlobalBlock Allocate(size_t bytes);

    explicit operator bool() const { return data_ != nullptr; }
    uint8_t* Lock() { return data_.get(); }
    const uint8_t* Lock() const { return data_.get(); }
    size_t size() const { return size_; }
    void Free();

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};

// ---- measuring a packed header (a 40-byte info header; any other size is a core header)

int32_t DibWidth(const void* header);
int32_t DibHeight(const void* header);
// The colours-used count of an info header when set (its low 16 bits), else 2, 16 or 256
// for 1, 4 and 8 bits per pixel, else 0.
uint32_t DibNumColors(const void* header);
// Colour-table bytes: 4 per entry after an info header, 3 after a core header.
uint32_t DibPaletteSize(const void* header);
uint8_t* FindDibBits(void* header);
const uint8_t* FindDibBits(const void* header);

// Width and height of the block's image; (0, 0) for a null block or one whose header
// and pixel rows do not fit in it.
struct DibSize {
    int32_t width = 0;
    int32_t height = 0;
};
DibSize GetDibSize(const GlobalBlock& block);

// ---- creating and copying (a null block when the memory or the input does not allow)

GlobalBlock CopyGlobalHandle(const GlobalBlock& block);
// bytesPerPixel 1: 8 bits with the grey ramp; any other value: 24 bits. Rows are filled
// with fill & 0xFF unless fill is -1.
GlobalBlock CreateDibHandle(int bytesPerPixel, int width, int height, int fill);
GlobalBlock CopyDib(const GlobalBlock& block);
// A block of the header's size and kind (8 or 24 bits) with a grey ramp for 8 bits; every
// pixel byte is fill when fill >= 0.
GlobalBlock CreateDibLike(const platform::BitmapInfoHeader& header, int fill);
// Resampled to the new size: 8-bit images interpolated in eighths of a pixel, 24-bit
// images by nearest pixel.
GlobalBlock ResizeDib(const GlobalBlock& block, int width, int height);

// ---- changing

// Copies the whole source with its top-left pixel at (x, y), y from the top; a grey source
// into a colour destination has each byte written three times. False when the source does
// not fit there or has more bytes per pixel than the destination.
bool PasteDib(const GlobalBlock& source, GlobalBlock& destination, int x, int y);
// Sets the bytes of the rectangle (x, y from the top, w x h) to fill & 0xFF; false when
// it does not lie inside the image.
bool FillDibRect(GlobalBlock& block, int x, int y, int w, int h, int fill);
bool FillDibRectLTRB(GlobalBlock& block, int left, int top, int right, int bottom, int fill);

// The palette of the block's colour table; false (palette emptied) without one.
bool CreateDibPalette(const GlobalBlock& block, std::vector<platform::PaletteEntry>& palette);

}  // namespace lensfit
