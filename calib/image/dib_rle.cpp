// Bitmap run-length encoding of 4-bit and 8-bit rows, and CDib::Compress over it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "calib/image/dib.h"
#include "calib/image/image_messages.h"

namespace lensfit {

namespace {

// The longest run either kind of run can state.
constexpr int kRleLongestRun = 255;
// A run this long ends an absolute run: stating it as an encoded run is shorter.
constexpr int kRleRunBreaksAbsolute = 3;

// In 4-bit rows the even pixel sits in the high nibble: byte 0x3A holds 3 at x = 0 and 10 at x =
// 1. Any bitCount other than 8 is read as 4.
int RlePixelAt(const uint8_t* row, int x, int bitCount) {
    if (bitCount == 8)
        return row[x];
    return (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
}

// Two 4-bit pixels share a byte, so the neighbour's nibble is kept when one of them is written.
void RleSetPixel(uint8_t* row, int x, int bitCount, int value) {
    if (bitCount == 8) {
        row[x] = static_cast<uint8_t>(value);
    } else if (x % 2 == 0) {
        row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0x0F) | (value & 0x0F) << 4);
    } else {
        row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0xF0) | (value & 0x0F));
    }
}

// Pixels equal to the one at x, from x on, at most kRleLongestRun.
int RleRunAt(const uint8_t* row, int x, int width, int bitCount) {
    // x must be below width, since this pixel is read before any bound is checked; the result is
    // therefore at least 1.
    const int value = RlePixelAt(row, x, bitCount);
    int n = 1;
    while (x + n < width && n < kRleLongestRun && RlePixelAt(row, x + n, bitCount) == value)
        ++n;
    return n;
}

// Appends one row without its end mark. Runs of two or more become a count and a value; other
// stretches are gathered into an absolute run. The 8-bit row 5 5 5 1 2 3 3 3 3 becomes 3 5, 1 1, 1
// 2, 4 3.
void RleEncodeRow(const uint8_t* row, int width, int bitCount, std::vector<uint8_t>& out) {
    int x = 0;
    while (x < width) {
        const int run = RleRunAt(row, x, width, bitCount);
        if (run >= 2) {
            const int v = RlePixelAt(row, x, bitCount);
            out.push_back(static_cast<uint8_t>(run));
            // A 4-bit encoded run alternates between the two nibbles of its byte, so a single
            // colour must fill both: 7 is written as 0x77.
            out.push_back(static_cast<uint8_t>(bitCount == 8 ? v : v << 4 | v));
            x += run;
            continue;
        }
        int n = 1;
        // A pair inside the stretch does not end it: 1 2 2 3 is written as 0 4 1 2 2 3. Three
        // equal pixels do, and are left for the next pass of the outer loop.
        while (x + n < width && n < kRleLongestRun &&
               RleRunAt(row, x + n, width, bitCount) < kRleRunBreaksAbsolute)
            ++n;
        if (n < 3) {
            // Absolute runs of one or two pixels would read as the escapes 0 1 and 0 2.
            for (int i = 0; i < n; ++i) {
                const int v = RlePixelAt(row, x + i, bitCount);
                out.push_back(1);
                out.push_back(static_cast<uint8_t>(bitCount == 8 ? v : v << 4 | v));
            }
        } else {
            out.push_back(0);
            out.push_back(static_cast<uint8_t>(n));
            const size_t start = out.size();
            if (bitCount == 8) {
                out.insert(out.end(), row + x, row + x + n);
            } else {
                // An odd count leaves the last low nibble zero: the five pixels 1 2 3 4 5 pack
                // into 0x12 0x34 0x50, and the padding below adds a fourth byte.
                for (int i = 0; i < n; i += 2) {
                    const int hi = RlePixelAt(row, x + i, 4);
                    const int lo = i + 1 < n ? RlePixelAt(row, x + i + 1, 4) : 0;
                    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
                }
            }
            // Each absolute run fills a whole number of 16-bit words.
            if ((out.size() - start) % 2 != 0)
                out.push_back(0);
        }
        x += n;
    }
}

}  // namespace

std::vector<uint8_t> EncodeRle(const uint8_t* rows, int width, int height, int bitCount) {
    std::vector<uint8_t> out;
    const int64_t stride = platform::DibRowStride(width, bitCount);
    for (int y = 0; y < height; ++y) {
        RleEncodeRow(rows + stride * y, width, bitCount, out);
        // Each row ends with 0 0, except the last, where 0 1 ends the bitmap instead.
        out.push_back(0);
        out.push_back(y + 1 < height ? 0 : 1);
    }
    // With no rows the loop writes nothing, so the end mark is added here and the stream is never
    // empty.
    if (height <= 0) {
        out.push_back(0);
        out.push_back(1);
    }
    return out;
}

// rows must have room for the full stride times height. On false it may already hold part of the
// image, so the caller has to discard it.
bool DecodeRle(const uint8_t* data, size_t size, int width, int height, int bitCount,
               uint8_t* rows) {
    if ((bitCount != 4 && bitCount != 8) || width < 0 || height < 0 || rows == nullptr)
        return false;
    const int64_t stride = platform::DibRowStride(width, bitCount);
    // Pixels that the stream skips, through a move or a line ended early, keep this zero.
    std::memset(rows, 0, size_t(stride * height));
    // Nothing in the stream is trusted: every run must end within its row, and every
    // move within the image; a stream without its end-of-bitmap mark is refused.
    int64_t x = 0, y = 0;
    size_t at = 0;
    // at advances only over bytes already checked to exist, so the unsigned difference cannot wrap
    // around.
    while (size - at >= 2) {
        const int count = data[at];
        const int code = data[at + 1];
        at += 2;
        if (count > 0) {
            if (y >= height || x + count > width)
                return false;
            uint8_t* row = rows + stride * y;
            for (int i = 0; i < count; ++i) {
                // The nibbles alternate from the start of the run, not by the parity of x: count 3
                // with code 0x12 gives 1 2 1 wherever the run begins.
                const int v = bitCount == 8 ? code : (i % 2 == 0 ? code >> 4 : code & 0x0F);
                RleSetPixel(row, static_cast<int>(x + i), bitCount, v);
            }
            x += count;
        } else if (code == 0) {
            x = 0;
            // y may reach height, because a stream can close its last row with 0 0 before the
            // final 0 1. Pixel runs at that y are refused.
            if (++y > height)
                return false;
        } else if (code == 1) {
            return true;
        } else if (code == 2) {
            if (size - at < 2)
                return false;
            // The two bytes after 0 2 move right and down from the current position, without
            // returning x to the row start.
            x += data[at];
            y += data[at + 1];
            at += 2;
            if (x > width || y > height)
                return false;
        } else {
            // The bytes taken include the padding to a 16-bit word: 5 pixels at 4 bits need 3
            // bytes and occupy 4. All of them must be present before any is read.
            const size_t bytes = bitCount == 8 ? size_t(code) : (size_t(code) + 1) / 2;
            const size_t padded = bytes + bytes % 2;
            if (size - at < padded || y >= height || x + code > width)
                return false;
            uint8_t* row = rows + stride * y;
            for (int i = 0; i < code; ++i) {
                const int v = bitCount == 8
                                  ? data[at + i]
                                  : (i % 2 == 0 ? data[at + i / 2] >> 4 : data[at + i / 2] & 0x0F);
                RleSetPixel(row, static_cast<int>(x + i), bitCount, v);
            }
            x += code;
            at += padded;
        }
    }
    return false;
}

bool CDib::IsCompressed() const {
    return header_ != nullptr && header_->biCompression != kBiRgb &&
           header_->biCompression != kBiBitFields;
}

// Converts in either direction by building a new pixel block and header beside the old ones. Every
// return of false comes before Empty(), so a failed call leaves the image as it was.
bool CDib::Compress(platform::DC* /*dc*/, bool compress) {
    if (header_ == nullptr || pixels_ == nullptr || section_)
        return false;
    const int bits = header_->biBitCount;
    if (bits != 4 && bits != 8)
        return false;
    const DibPoint size = GetDimensions();
    if (size.x <= 0 || size.y <= 0 || imageSize_ <= 0)
        return false;
    const int64_t rowsSize = RowsSizeFor(*header_);
    // The plain size is limited to 32 bits because it may end up in biSizeImage.
    if (rowsSize == INT64_MAX || uint64_t(rowsSize) > UINT32_MAX)
        return false;
    // The plain rows first, as a device bitmap would hold them: decoded when the image is
    // encoded already, so that either way round starts from the same pixels.
    std::unique_ptr<uint8_t[]> plain(new (std::nothrow) uint8_t[size_t(rowsSize)]);
    if (plain == nullptr)
        return false;
    // The encoding has to match the pixel depth; an 8-bit image marked as kBiRle4 is refused
    // below.
    const uint32_t own = bits == 8 ? kBiRle8 : kBiRle4;
    if (header_->biCompression == kBiRgb) {
        // A pixel block shorter than its rows would make the copy read past its end.
        if (imageSize_ < rowsSize)
            return false;
        std::memcpy(plain.get(), pixels_, size_t(rowsSize));
    } else if (header_->biCompression != own ||
               !DecodeRle(pixels_, size_t(imageSize_), size.x, size.y, bits, plain.get())) {
        return false;
    }

    std::unique_ptr<uint8_t[]> block;
    size_t blockSize = 0;
    if (compress) {
        std::vector<uint8_t> encoded;
        // The encoder's vector reports lack of memory by throwing, which is turned here into the
        // same message and false as the failed allocation below.
        try {
            encoded = EncodeRle(plain.get(), size.x, size.y, bits);
        } catch (const std::bad_alloc&) {
            ShowImageMessage(kMsgUnableToCompress);
            return false;
        }
        // The header states the encoded size in 32 bits.
        if (encoded.empty() || encoded.size() > UINT32_MAX) {
            ShowImageMessage(kMsgCannotCompress);
            return false;
        }
        blockSize = encoded.size();
        // The image takes ownership of a plain array, which a vector cannot hand over, hence the
        // copy at the exact size.
        block.reset(new (std::nothrow) uint8_t[blockSize]);
        if (block == nullptr) {
            ShowImageMessage(kMsgUnableToCompress);
            return false;
        }
        std::memcpy(block.get(), encoded.data(), blockSize);
    } else {
        block = std::move(plain);
        blockSize = size_t(rowsSize);
    }

    // The new header carries the old one and its colour table.
    const int tableEntries = std::max(colorCount_, ColourCountFor(*header_));
    // The block is zeroed and sized for the larger of the two counts. If colorCount_ is 16 and
    // ColourCountFor gives 256, it takes 40 + 1024 bytes and the last 240 entries stay black.
    auto* headerBlock = new (std::nothrow) uint8_t[40 + 4 * size_t(tableEntries)]();
    if (headerBlock == nullptr) {
        if (compress)
            ShowImageMessage(kMsgUnableToCompress);
        return false;
    }
    // The count, header and colours are taken before Empty(), while the old image is still in
    // place.
    const int kept = colorCount_;
    std::memcpy(headerBlock, header_, 40);
    std::memcpy(headerBlock + 40, colorTable_, 4 * size_t(kept));
    auto* h = reinterpret_cast<BitmapInfoHeader*>(headerBlock);
    h->biCompression = compress ? own : kBiRgb;
    h->biSizeImage = static_cast<uint32_t>(blockSize);
    Empty();
    header_ = h;
    headerKind_ = kHeaderHeap;
    pixels_ = block.release();
    pixelKind_ = kPixelsHeap;
    ComputePaletteSize(bits);
    // Caps the count at the entries really copied, so the zero filler is not counted as colours.
    colorCount_ = std::min(colorCount_, kept);
    ComputeMetrics();
    MakePalette();
    return true;
}

}  // namespace lensfit
