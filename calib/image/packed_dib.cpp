/*
 * Builds, measures, copies and edits bitmaps whose header, colour table and pixel rows share one
 * memory block. Work on the pixels of an existing block starts with MeasureRows, which checks the
 * header against the block's size and fills a Rows with the pixel pointer and row length used from
 * then on. CreateDibHandle, CreateDibLike and ResizeDib take their block size from PackedSize and
 * their zeroed memory from GlobalBlock::Allocate. The exported header functions get a bare pointer
 * without a size, so the caller must know that a complete header lies there. Failure shows as an
 * empty block, false or a zero size.
 */
#include "calib/image/packed_dib.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace lensfit {

using platform::BitmapCoreHeader;
using platform::BitmapInfoHeader;

namespace {

// Both header kinds begin with their own size in four bytes. Copying them out, as Info and Core do
// for whole headers, asks no alignment of the pointer.
uint32_t HeaderSize(const void* header) {
    uint32_t size;
    std::memcpy(&size, header, sizeof size);
    return size;
}

bool IsInfoHeader(const void* header) {
    return HeaderSize(header) == sizeof(BitmapInfoHeader);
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

// Where a block's pixel rows lie and how they run, once checked against the block's size:
// the functions below never touch a byte a lying header points them to outside it.
struct Rows {
    // Points into the measured block without owning it, so it is stale once that block is freed.
    // It addresses the bottom row of the picture.
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    // Rows carry no padding: a grey row of 5 pixels takes 5 bytes here, but 8 in a BMP file.
    size_t rowBytes = 0;
};

bool MeasureRows(const uint8_t* block, size_t size, Rows& rows) {
    if (block == nullptr || size < sizeof(BitmapCoreHeader))
        return false;
    const uint64_t headerBytes = HeaderSize(block);
    // The claimed header must lie inside the block before DibWidth and its companions copy fields
    // from it.
    if (headerBytes < sizeof(BitmapCoreHeader) || size < headerBytes)
        return false;
    const int64_t width = DibWidth(block);
    const int64_t height = DibHeight(block);
    // In the BMP format a negative height means rows stored top-down. The row arithmetic below
    // counts from the bottom, so such a block is refused.
    if (width < 0 || height < 0)
        return false;
    const int e = DibNumColors(block) != 0 ? 1 : 3;
    const uint64_t start = headerBytes + DibPaletteSize(block);
    const uint64_t rowBytes = static_cast<uint64_t>(width) * e;
    // Testing start first keeps the unsigned subtraction from wrapping, and dividing avoids an
    // overflowing product. For 3 x 2 colour pixels a row is 9 bytes: a 58-byte block leaves 18 / 2
    // = 9 and passes, a 57-byte block leaves 17 / 2 = 8 and fails.
    if (start > size || (height != 0 && rowBytes > (size - start) / height))
        return false;
    // The cast lets readers and writers share one measuring function. Write through bits only when
    // the block itself is held as non-const, as PasteDib and FillDibRect do.
    rows.bits = const_cast<uint8_t*>(block) + start;
    rows.width = static_cast<int>(width);
    rows.height = static_cast<int>(height);
    rows.bytesPerPixel = e;
    rows.rowBytes = rowBytes;
    return true;
}

bool MeasureRows(const GlobalBlock& block, Rows& rows) {
    return MeasureRows(block.Lock(), block.size(), rows);
}

// The block size of a packed image, or 0 when the sides make no representable block.
size_t PackedSize(int64_t width, int64_t height, int bytesPerPixel, uint64_t tableBytes) {
    if (width < 0 || height < 0)
        return 0;
    const uint64_t limit = static_cast<uint64_t>(PTRDIFF_MAX) / 2;
    const uint64_t row = static_cast<uint64_t>(width) * bytesPerPixel;
    // Dividing keeps row * height from overflowing. An accepted size is at least 40, so 0 can
    // stand for refusal; a 5 x 2 grey image gives 40 + 1024 + 10 = 1074.
    if (height != 0 && row > (limit - tableBytes - 40) / height)
        return 0;
    return static_cast<size_t>(40 + tableBytes + row * height);
}

// Entry i becomes grey i in the four-byte form that follows an info header. The cast wraps above
// 255, so entry 256 would be black again.
void PutGreyRamp(uint8_t* table, uint32_t entries) {
    for (uint32_t i = 0; i < entries; ++i) {
        const auto v = static_cast<uint8_t>(i);
        table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = v;
        table[4 * i + 3] = 0;
    }
}

}  // namespace

// ---------------------------------------------------------------- the block

GlobalBlock GlobalBlock::Allocate(size_t bytes) {
    GlobalBlock block;
    // A request for no bytes still allocates one, so that the block tests as true and differs from
    // a failed allocation. The trailing parentheses zero the memory.
    block.data_.reset(new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]());
    block.size_ = block.data_ ? bytes : 0;
    return block;
}

void GlobalBlock::Free() {
    data_.reset();
    size_ = 0;
}

// ---------------------------------------------------------------- measuring

int32_t DibWidth(const void* header) {
    return IsInfoHeader(header) ? Info(header).biWidth : Core(header).bcWidth;
}

int32_t DibHeight(const void* header) {
    return IsInfoHeader(header) ? Info(header).biHeight : Core(header).bcHeight;
}

uint32_t DibNumColors(const void* header) {
    int bits;
    if (IsInfoHeader(header)) {
        const BitmapInfoHeader info = Info(header);
        if (info.biClrUsed != 0)
            return info.biClrUsed & 0xFFFF;
        bits = info.biBitCount;
    } else {
        bits = Core(header).bcBitCount;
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
    return DibNumColors(header) * (IsInfoHeader(header) ? 4 : 3);
}

uint8_t* FindDibBits(void* header) {
    // Computes the same offset as MeasureRows but checks nothing, so the result may point past the
    // block when the header overstates its sizes.
    return static_cast<uint8_t*>(header) + HeaderSize(header) + DibPaletteSize(header);
}

const uint8_t* FindDibBits(const void* header) {
    return static_cast<const uint8_t*>(header) + HeaderSize(header) + DibPaletteSize(header);
}

DibSize GetDibSize(const GlobalBlock& block) {
    Rows rows;
    if (!MeasureRows(block, rows))
        return {};
    return {rows.width, rows.height};
}

// ---------------------------------------------------------------- creating and copying

GlobalBlock CopyGlobalHandle(const GlobalBlock& block) {
    // Duplicates the raw bytes without measuring, so a damaged header or bytes behind the rows
    // come along. CopyDib needs a measurable image instead.
    if (!block)
        return {};
    GlobalBlock copy = GlobalBlock::Allocate(block.size());
    if (copy)
        std::memcpy(copy.Lock(), block.Lock(), block.size());
    return copy;
}

GlobalBlock CreateDibHandle(int bytesPerPixel, int width, int height, int fill) {
    const bool grey = bytesPerPixel == 1;
    const int e = grey ? 1 : 3;
    const size_t size = PackedSize(width, height, e, grey ? 1024 : 0);
    if (size == 0)
        return {};
    GlobalBlock block = GlobalBlock::Allocate(size);
    if (!block)
        return {};
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = grey ? 8 : 24;
    std::memcpy(block.Lock(), &h, sizeof h);
    if (grey)
        PutGreyRamp(block.Lock() + 40, 256);
    // Rows start at 40 + 256 * 4 = 1064 behind a grey table. Only -1 leaves the zeroed pixels
    // alone: -2 fills with 0xFE, whereas CreateDibLike skips the fill for every negative value.
    if (fill != -1)
        std::memset(block.Lock() + (grey ? 1064 : 40), fill & 0xFF, size - (grey ? 1064 : 40));
    return block;
}

GlobalBlock CopyDib(const GlobalBlock& block) {
    Rows rows;
    if (!MeasureRows(block, rows))
        return {};
    // The copy ends with the last row: a 3 x 2 colour image with a 40-byte header takes 58 bytes,
    // however large the source block is.
    const size_t bytes =
        static_cast<size_t>(rows.bits - block.Lock()) + rows.rowBytes * rows.height;
    GlobalBlock copy = GlobalBlock::Allocate(bytes);
    if (copy)
        std::memcpy(copy.Lock(), block.Lock(), bytes);
    return copy;
}

GlobalBlock CreateDibLike(const BitmapInfoHeader& header, int fill) {
    int e;
    uint32_t colours;
    if (header.biBitCount == 8) {
        // The table the new header calls for: a header with biClrUsed 0 has 256 entries,
        // so its rows must start behind all of them.
        BitmapInfoHeader probe = header;
        probe.biSize = 40;
        // A header with biClrUsed 16 gets 16 entries, and its ramp then runs from 0 to 15 only.
        colours = DibNumColors(&probe);
        e = 1;
    } else if (header.biBitCount == 24) {
        colours = 0;
        e = 3;
    } else {
        return {};
    }
    const size_t size = PackedSize(header.biWidth, header.biHeight, e, 4ull * colours);
    if (size == 0)
        return {};
    GlobalBlock block = GlobalBlock::Allocate(size);
    if (!block)
        return {};
    BitmapInfoHeader h = header;
    h.biSize = 40;
    std::memcpy(block.Lock(), &h, sizeof h);
    PutGreyRamp(block.Lock() + 40, colours);
    if (fill >= 0)
        std::memset(block.Lock() + 40 + 4 * colours, fill & 0xFF, size - 40 - 4 * colours);
    return block;
}

GlobalBlock ResizeDib(const GlobalBlock& block, int width, int height) {
    Rows src;
    if (!MeasureRows(block, src) || width <= 0 || height <= 0)
        return {};
    // Equal sides must leave early, because resampling would not keep the pixels: 4 to 4 gives
    // positions 0, 4, 8 and 12 eighths, not 0, 8, 16 and 24.
    if (width == src.width && height == src.height)
        return CopyDib(block);
    if (src.width == 0 || src.height == 0)
        return {};
    const int e = src.bytesPerPixel;
    const size_t tableEnd = static_cast<size_t>(src.bits - block.Lock());
    const size_t size = PackedSize(width, height, e, tableEnd - 40);
    if (size == 0)
        return {};
    GlobalBlock out = GlobalBlock::Allocate(size);
    if (!out)
        return {};
    uint8_t* base = out.Lock();
    std::memcpy(base, block.Lock(), tableEnd);
    BitmapInfoHeader h;
    std::memcpy(&h, base, sizeof h);
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    std::memcpy(base, &h, sizeof h);

    // Source positions in eighths of a pixel. A side of one pixel would give negative
    // positions; they are held at the first pixel.
    auto table = [](int target, int source, std::vector<int>& index, std::vector<int>& frac) {
        index.resize(target);
        frac.resize(target);
        for (int i = 0; i < target; ++i) {
            // From 4 source pixels to 8 target pixels the factor is 16 / 8, so i = 7 lands on 14
            // eighths: index 1, fraction 6.
            const int64_t p =
                std::max<int64_t>(0, int64_t{i} * (8 * int64_t{source} - 16) / target);
            index[i] = static_cast<int>(p / 8);
            frac[i] = static_cast<int>(p % 8);
        }
    };
    std::vector<int> col, colFrac, row, rowFrac;
    table(width, src.width, col, colFrac);
    table(height, src.height, row, rowFrac);

    uint8_t* dst = base + tableEnd;
    for (int k = 0; k < height; ++k, dst += static_cast<size_t>(width) * e) {
        const int r = row[k];
        const uint8_t* a = src.bits + src.rowBytes * r;
        // Row r + 1 is the next one up in the picture. A source of one row has none, so that row
        // is blended with itself.
        const uint8_t* b = r + 1 >= src.height ? a : a + src.rowBytes;
        for (int i = 0; i < width; ++i) {
            const int c = col[i];
            const int t = colFrac[i];
            if (e == 1) {
                const bool last = c + 1 >= src.width;
                // With no right-hand neighbour the pixel takes the full weight of 8, so that va
                // and vb keep the same scale as in the blended case.
                const int va = last ? 8 * a[c] : t * a[c + 1] + (8 - t) * a[c];
                const int vb = last ? 8 * b[c] : t * b[c + 1] + (8 - t) * b[c];
                const int u = rowFrac[k];
                // Both passes weigh by 8, hence 64. With neighbours 10 and 20 in both rows and t =
                // 2, va and vb are 100, and the result is 800 / 64 = 12, rounded down.
                dst[i] = static_cast<uint8_t>((vb * u + va * (8 - u)) / 64);
            } else {
                // Colour columns are picked, not blended: from 4 eighths on, the right-hand
                // neighbour is taken if there is one.
                const int from = t > 3 && c + 1 < src.width ? c + 1 : c;
                std::memcpy(dst + 3 * i, b + 3 * from, 3);
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------- changing

bool PasteDib(const GlobalBlock& source, GlobalBlock& destination, int x, int y) {
    Rows s, d;
    if (!MeasureRows(source, s) || !MeasureRows(destination, d))
        return false;
    if (d.bytesPerPixel < s.bytesPerPixel || d.width < s.width || d.height < s.height)
        return false;
    // A source that would reach outside the destination is refused, not written there.
    if (x < 0 || y < 0 || x > d.width - s.width || y > d.height - s.height)
        return false;
    // Finds the destination row for the source's bottom row. With heights 10 and 4 and y = 2 the
    // source covers rows 2 to 5 from the top, and row 5 is stored row 10 - 4 - 2 = 4.
    uint8_t* to = d.bits + d.rowBytes * (d.height - s.height - y) + size_t(x) * d.bytesPerPixel;
    const uint8_t* from = s.bits;
    for (int r = 0; r < s.height; ++r, to += d.rowBytes, from += s.rowBytes) {
        if (s.bytesPerPixel == d.bytesPerPixel) {
            std::memcpy(to, from, s.rowBytes);
        } else {
            // The source byte itself is written, without a look into the source's colour table.
            for (int i = 0; i < s.width; ++i)
                to[3 * i] = to[3 * i + 1] = to[3 * i + 2] = from[i];
        }
    }
    return true;
}

bool FillDibRect(GlobalBlock& block, int x, int y, int w, int h, int fill) {
    Rows rows;
    if (!MeasureRows(block, rows) || rows.width < w || rows.height < h)
        return false;
    // Negative sides are caught before the subtractions, which could otherwise overflow. Comparing
    // x with the room left also avoids the sum x + w.
    if (x < 0 || y < 0 || w < 0 || h < 0 || x > rows.width - w || y > rows.height - h)
        return false;
    uint8_t* p = rows.bits + rows.rowBytes * (rows.height - h - y) + size_t(x) * rows.bytesPerPixel;
    for (int r = 0; r < h; ++r, p += rows.rowBytes)
        std::memset(p, fill & 0xFF, size_t(w) * rows.bytesPerPixel);
    return true;
}

bool FillDibRectLTRB(GlobalBlock& block, int left, int top, int right, int bottom, int fill) {
    // Right and bottom are exclusive: 2, 1, 5, 3 fills 3 x 2 pixels. Swapped edges give a negative
    // side, which FillDibRect refuses.
    return FillDibRect(block, left, top, right - left, bottom - top, fill);
}

bool CreateDibPalette(const GlobalBlock& block, std::vector<platform::PaletteEntry>& palette) {
    palette.clear();
    Rows rows;
    if (!MeasureRows(block, rows))
        return false;
    const uint8_t* header = block.Lock();
    const uint32_t n = DibNumColors(header);
    if (n == 0)
        return false;
    const int step = IsInfoHeader(header) ? 4 : 3;
    const uint8_t* entry = header + HeaderSize(header);
    // Table entries lie as blue, green, red, so the bytes are taken in reverse. MeasureRows has
    // already shown that the whole table lies inside the block.
    for (uint32_t i = 0; i < n; ++i, entry += step)
        palette.push_back({entry[2], entry[1], entry[0], 0});
    return true;
}

}  // namespace lensfit
