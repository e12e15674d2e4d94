/*
 * Keeps a device-independent bitmap in memory and reads or writes its pixels singly or by
 * rectangle. The header and colour table share one block, and the pixels are either a buffer of
 * their own or follow the table in attached memory; headerKind_ and pixelKind_ record what has to
 * be freed. CreateImage, CopyFrom and AttachMemory begin by emptying the object, then set the
 * header, derive table size and image size from it, and place the pixels last. Pixel access passes
 * CheckPixel or CheckRect before Row computes an address, since Row itself checks nothing.
 */
#include "calib/image/dib.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace lensfit {

SW_IMPLEMENT_SERIAL(CDib, platform::Object, 0)

namespace {

// Atomic, so that one thread can change the limit while another reads it.
std::atomic<uint64_t> gDecodePixelLimit{kDefaultDecodePixelLimit};

// Rows are padded to whole 32-bit words. Ten pixels at 24 bits are 240 bits, so (239 / 32 + 1) * 4
// = 32 bytes. Width 0 needs its own case: -1 / 32 truncates to 0 and the formula would give 4.
int64_t Stride(int64_t width, int bitCount) {
    return width <= 0 ? 0 : ((bitCount * width - 1) / 32 + 1) * 4;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Where the processor has four-lane double vectors, the grey of a run of pixels four at a
// time: each lane takes GreyOf's products and sums in its order (no fused multiply-add at
// this level) and its truncation, so the bytes are the same.
bool HasWideGrey() {
    // The processor is asked once, on the first call; later calls reuse the answer.
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

// The grey of pixels 0 .. n - 1 of the blue-green-red bytes from p into out as far as
// sixteen bytes can be read at each step; the first pixel not done.
__attribute__((target("avx2"))) int WideGreyRow(const uint8_t* p, int n, uint8_t* out) {
    // Blues, greens and reds of four pixels into bytes 0-3, 4-7 and 8-11.
    const __m128i split = _mm_setr_epi8(0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11, -1, -1, -1, -1);
    const __m256d green = _mm256_set1_pd(0.59), blue = _mm256_set1_pd(0.11),
                  red = _mm256_set1_pd(0.30);
    int x = 0;
    // A step uses 12 bytes but loads 16, which reach into the sixth pixel, so six pixels must
    // remain. With n = 10 the steps start at 0 and 4, and 8 is returned, leaving two pixels to the
    // caller.
    for (; x + 6 <= n; x += 4) {
        const __m128i bytes = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * int64_t{x})), split);
        // The conversion takes the lowest four bytes only, so the greens and reds are first
        // shifted down by 4 and 8 bytes.
        const __m256d b = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(bytes));
        const __m256d g = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(bytes, 4)));
        const __m256d r = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(bytes, 8)));
        const __m256d sum = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(green, g), _mm256_mul_pd(blue, b)), _mm256_mul_pd(red, r));
        const __m128i words = _mm256_cvttpd_epi32(sum);
        // Each grey is at most 255, so the saturating packs only narrow the values. The low four
        // bytes end up as the four greys in pixel order.
        const int four = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(words, words), words));
        std::memcpy(out + x, &four, 4);
    }
    return x;
}
#else
bool HasWideGrey() {
    return false;
}
// Reports no pixel as done, which leaves the whole row to the plain loop in GetRect.
int WideGreyRow(const uint8_t*, int, uint8_t*) {
    return 0;
}
#endif

}  // namespace

// The fraction is cut off, not rounded: blue 10, green 20, red 30 give 11.8 + 1.1 + 9 = 21.9,
// stored as 21. WideGreyRow has to follow any change to the weights or to the order of the sum.
uint8_t GreyOf(uint8_t blue, uint8_t green, uint8_t red) {
    return static_cast<uint8_t>(0.59 * green + 0.11 * blue + 0.30 * red);
}

uint64_t GetDecodePixelLimit() {
    return gDecodePixelLimit.load();
}

void SetDecodePixelLimit(uint64_t pixels) {
    gDecodePixelLimit.store(pixels);
}

// ---------------------------------------------------------------- life cycle

CDib::CDib() = default;

// Builds the header and a zeroed colour table but allocates no pixels; CreateImage is the way to
// get an image that can be drawn into. The table size is worked out first because it decides the
// size of the header block.
CDib::CDib(int width, int height, int bitCount) {
    ComputePaletteSize(bitCount);
    if (!AllocateHeader(colorCount_))
        return;
    header_->biWidth = width;
    header_->biHeight = height;
    header_->biBitCount = static_cast<uint16_t>(bitCount);
    header_->biClrUsed = header_->biClrImportant = static_cast<uint32_t>(colorCount_);
    ComputeMetrics();
}

CDib::~CDib() {
    Empty();
}

CDib::CDib(const CDib& source) : platform::Object() {
    *this = source;
}

// A source without pixels, or with a side that is not positive, empties this image. If the copy
// runs out of memory this image is left empty too, as the result of CopyFrom is not passed on.
CDib& CDib::operator=(const CDib& source) {
    if (this == &source)
        return *this;
    const DibPoint size = source.GetDimensions();
    if (source.pixels_ != nullptr && size.x > 0 && size.y > 0) {
        CopyFrom(&source, true, 255);
    } else {
        Empty();
    }
    return *this;
}

// Released from the inside out: the view depends on the mapping, and the mapping on the file.
void CDib::CloseMapFile() {
    mapView_.Unmap();
    mapping_.Close();
    mapFile_.Abort();
}

// Also serves to clean up half-built images after a failed allocation. Resetting the pointers and
// ownership kinds makes a second call harmless.
void CDib::Empty() {
    CloseMapFile();
    // Freed as bytes because AllocateHeader obtained it as bytes. The colour table lies in the
    // same block and goes with it.
    if (headerKind_ == kHeaderHeap)
        delete[] reinterpret_cast<uint8_t*>(header_);
    global_.Free();
    if (pixelKind_ == kPixelsHeap)
        delete[] pixels_;
    palette_.clear();
    colorTable_ = nullptr;
    pixels_ = nullptr;
    header_ = nullptr;
    headerKind_ = kHeaderNotOwned;
    pixelKind_ = kPixelsNotOwned;
    imageSize_ = 0;
    colorCount_ = 0;
    section_ = false;
}

// One block holds 40 header bytes and 4 bytes per colour, 1064 bytes for 256 colours. A header
// already held is not freed here, so callers empty the object first. colorCount_ is left to the
// caller.
bool CDib::AllocateHeader(int colours) {
    auto* block = new (std::nothrow) uint8_t[40 + 4 * size_t(colours)]();
    if (block == nullptr)
        return false;
    header_ = reinterpret_cast<BitmapInfoHeader*>(block);
    *header_ = BitmapInfoHeader{};
    headerKind_ = kHeaderHeap;
    colorTable_ = reinterpret_cast<RgbQuad*>(block + 40);
    return true;
}

// Expects header, colour table and pixels one after another in a single block. The header must not
// lie in memory this object already owns, since that is released before the pointer is used.
bool CDib::AttachMemory(void* header, bool owns, GlobalBlock global) {
    Empty();
    if (header == nullptr)
        return false;
    header_ = static_cast<BitmapInfoHeader*>(header);
    if (!owns) {
        headerKind_ = kHeaderNotOwned;
    } else if (global) {
        headerKind_ = kHeaderGlobal;
        global_ = std::move(global);
    } else {
        // Owned memory without a global block is later released with delete[] as bytes, so it must
        // come from new uint8_t[].
        headerKind_ = kHeaderHeap;
    }
    // The order matters: the count comes from the header, ComputeMetrics places the table, and
    // only then can the pixels be found behind it. They start at byte 1064 for 256 colours and at
    // byte 40 without a table.
    ComputePaletteSize(header_->biBitCount);
    ComputeMetrics();
    pixels_ = reinterpret_cast<uint8_t*>(colorTable_ + colorCount_);
    // The pixels are part of the header's block, so freeing them separately would free memory
    // inside it.
    pixelKind_ = kPixelsNotOwned;
    MakePalette();
    return true;
}

// Negative sides are refused, but only after the former image is gone. Every later failure also
// leaves the object empty. For 1 and 4 bits the table size is fixed and its entries stay zero for
// the caller to fill.
bool CDib::CreateImage(int width, int height, int bitCount, int colours, bool greyRamp, int fill) {
    Empty();
    if (width < 0 || height < 0)
        return false;
    int count = 0;
    switch (bitCount) {
        case 1:
            count = 2;
            break;
        case 4:
            count = 16;
            break;
        case 8:
            // A grey ramp needs all 256 entries and overrides colours; otherwise 300, for example,
            // is cut to 256.
            count = greyRamp ? 256 : std::clamp(colours, 0, 256);
            break;
        default:
            count = 0;
    }
    if (!AllocateHeader(count))
        return false;
    header_->biWidth = width;
    header_->biHeight = height;
    header_->biBitCount = static_cast<uint16_t>(bitCount);
    header_->biClrUsed = header_->biClrImportant = static_cast<uint32_t>(count);
    colorCount_ = count;
    ComputeMetrics();
    if (count == 256 && greyRamp) {
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<uint8_t>(i);
            colorTable_[i] = {v, v, v, 0};
        }
    }
    // A size that overflowed saturates: such an image cannot exist, so nothing is asked of
    // the allocator.
    if (imageSize_ < 0 || imageSize_ == INT64_MAX) {
        Empty();
        return false;
    }
    // An image with a zero side still gets one byte, so its pixel pointer refers to a real
    // allocation.
    pixels_ = new (std::nothrow) uint8_t[imageSize_ == 0 ? 1 : size_t(imageSize_)];
    if (pixels_ == nullptr) {
        Empty();
        return false;
    }
    pixelKind_ = kPixelsHeap;
    // Only the low byte of fill is used. With kDibNoFill the pixels are uninitialised and the
    // caller has to write them all.
    if (fill != kDibNoFill)
        std::memset(pixels_, fill & 0xFF, size_t(imageSize_));
    return true;
}

// The refusals at the top leave this image as it was; any later failure leaves it empty. Copying
// from itself has to be refused because emptying would destroy the source.
bool CDib::CopyFrom(const CDib* source, bool copyPixels, int fill) {
    if (source == nullptr || source == this || source->header_ == nullptr)
        return false;
    Empty();
    const int count = source->colorCount_;
    if (!AllocateHeader(count))
        return false;
    std::memcpy(header_, source->header_, 40);
    std::memcpy(colorTable_, source->colorTable_, 4 * size_t(count));
    colorCount_ = count;
    ComputeMetrics();
    // The copy below reads imageSize_ bytes from the source, so the size derived from the copied
    // header must agree with the one the source holds.
    if (imageSize_ != source->imageSize_) {
        Empty();
        return false;
    }
    // A size that overflowed saturates: such an image cannot exist, so nothing is asked of
    // the allocator.
    if (imageSize_ < 0 || imageSize_ == INT64_MAX) {
        Empty();
        return false;
    }
    pixels_ = new (std::nothrow) uint8_t[imageSize_ == 0 ? 1 : size_t(imageSize_)];
    if (pixels_ == nullptr) {
        Empty();
        return false;
    }
    pixelKind_ = kPixelsHeap;
    if (copyPixels && source->pixels_ != nullptr) {
        std::memcpy(pixels_, source->pixels_, size_t(imageSize_));
    } else {
        std::memset(pixels_, fill & 0xFF, size_t(imageSize_));
    }
    // The count of the bit count, but never more entries than the copied table holds.
    ComputePaletteSize(header_->biBitCount);
    // An 8-bit image created with 0 colours states no count in its header, for which the rule
    // gives 256. The minimum keeps it at 0, so MakePalette does not read past the block.
    colorCount_ = std::min(colorCount_, count);
    MakePalette();
    return true;
}

// ---------------------------------------------------------------- metrics

int64_t CDib::ImageSizeFor(const BitmapInfoHeader& h) {
    if (h.biSizeImage != 0)
        return h.biSizeImage;
    return RowsSizeFor(h);
}

// Ten by five pixels at 24 bits give (240 + 31) / 32 * 4 = 32 bytes a row and 160 in all. Negative
// sides count as 0.
int64_t CDib::RowsSizeFor(const BitmapInfoHeader& h) {
    const int64_t width = std::max(h.biWidth, 0);
    const int64_t height = std::max(h.biHeight, 0);
    const int64_t stride = (h.biBitCount * width + 31) / 32 * 4;
    // Sides no memory could hold saturate rather than wrap, so every check refuses them.
    if (height != 0 && stride > INT64_MAX / height)
        return INT64_MAX;
    return stride * height;
}

// A stated count wins at any bit depth, so an 8-bit header stating 16 has 16 entries. Without one,
// depths above 8 bits have no table.
int CDib::ColourCountFor(const BitmapInfoHeader& h) {
    // No table holds more than 256 entries, whatever a header states.
    if (h.biClrUsed != 0)
        return static_cast<int>(std::min<uint32_t>(h.biClrUsed, 256));
    switch (h.biBitCount) {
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

// Both results are stored, not recomputed on use, so this has to run again whenever the header is
// replaced or its sides, depth or stated size change.
void CDib::ComputeMetrics() {
    if (header_ == nullptr)
        return;
    colorTable_ = reinterpret_cast<RgbQuad*>(reinterpret_cast<uint8_t*>(header_) + 40);
    imageSize_ = ImageSizeFor(*header_);
}

void CDib::ComputePaletteSize(int bitCount) {
    // Bit counts without a rule leave the count as it is.
    const bool stated = header_ != nullptr && header_->biClrUsed != 0;
    if (!stated && bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 &&
        bitCount != 24 && bitCount != 32)
        return;
    // The rule is applied to a copy, so a bit count can be tried without changing the header.
    BitmapInfoHeader h = header_ != nullptr ? *header_ : BitmapInfoHeader{};
    h.biBitCount = static_cast<uint16_t>(bitCount);
    if (header_ == nullptr)
        h.biClrUsed = 0;
    colorCount_ = ColourCountFor(h);
}

// Table entries are stored blue first and palette entries red first, so the channels are picked by
// name. Without a table the old palette is left alone.
bool CDib::MakePalette() {
    if (colorCount_ == 0 || colorTable_ == nullptr)
        return false;
    palette_.clear();
    for (int i = 0; i < colorCount_; ++i)
        palette_.push_back(
            {colorTable_[i].rgbRed, colorTable_[i].rgbGreen, colorTable_[i].rgbBlue, 0});
    return true;
}

DibPoint CDib::GetDimensions() const {
    if (header_ == nullptr)
        return {};
    return {header_->biWidth, header_->biHeight};
}

// Whole bytes only: 3 for 24 bits, 0 for 1 and 4 bits.
int CDib::GetBytesPerPixel() const {
    return header_ ? header_->biBitCount / 8 : 0;
}

int CDib::GetRowBytes() const {
    return header_ ? static_cast<int>(Stride(header_->biWidth, header_->biBitCount)) : 0;
}

// At 24 bits a row of ten pixels takes 32 bytes, of which 30 hold pixels, so the padding is 2.
int CDib::GetRowPadding() const {
    if (header_ == nullptr)
        return 0;
    return GetRowBytes() - static_cast<int>(int64_t{header_->biBitCount} * header_->biWidth / 8);
}

// True only if entry i is the grey i throughout, so that a pixel byte can be read directly as its
// grey value.
bool CDib::IsGray256() const {
    if (header_ == nullptr || colorTable_ == nullptr || header_->biBitCount != 8 ||
        colorCount_ != 256)
        return false;
    for (int i = 0; i < 256; ++i) {
        const RgbQuad& q = colorTable_[i];
        if (q.rgbRed != i || q.rgbGreen != i || q.rgbBlue != i)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- pixels

uint8_t* CDib::Row(int y) const {
    return pixels_ + int64_t{header_->biHeight - y - 1} * GetRowBytes();
}

// Encoded rows cannot be addressed: every pixel and rectangle operation refuses them.
bool CDib::CheckPixel(int x, int y) const {
    return header_ != nullptr && pixels_ != nullptr && !IsCompressed() && x >= 0 &&
           x < header_->biWidth && y >= 0 && y < header_->biHeight;
}

// Right and bottom are exclusive, so the whole image is 0, 0, width, height. Empty and reversed
// rectangles are refused, which guarantees the callers at least one row and one column.
bool CDib::CheckRect(const DibRect& rect) const {
    return header_ != nullptr && pixels_ != nullptr && !IsCompressed() && rect.left < rect.right &&
           rect.top < rect.bottom && rect.left >= 0 && rect.top >= 0 &&
           rect.right <= header_->biWidth && rect.bottom <= header_->biHeight;
}

// At 8 bits the result is the stored byte, a table index, and mode is ignored. At 24 bits out
// needs three bytes for kModeBgr and one for the other modes.
bool CDib::GetPixel(uint8_t* out, int x, int y, int mode) const {
    if (!CheckPixel(x, y))
        return false;
    if (header_->biBitCount == 8) {
        out[0] = Row(y)[x];
        return true;
    }
    if (header_->biBitCount != 24)
        return false;
    const uint8_t* p = Row(y) + 3 * int64_t{x};
    switch (mode) {
        case kModeRed:
            out[0] = p[2];
            return true;
        case kModeGreen:
            out[0] = p[1];
            return true;
        case kModeBlue:
            out[0] = p[0];
            return true;
        case kModeGrey:
            out[0] = GreyOf(p[0], p[1], p[2]);
            return true;
        case kModeBgr:
            std::memcpy(out, p, 3);
            return true;
        default:
            return false;
    }
}

// kModeGrey is refused at 24 bits because one grey value does not determine three channels.
// Writing a single channel leaves the other two as they are.
bool CDib::SetPixel(const uint8_t* in, int x, int y, int mode) {
    if (!CheckPixel(x, y))
        return false;
    if (header_->biBitCount == 8) {
        Row(y)[x] = in[0];
        return true;
    }
    if (header_->biBitCount != 24)
        return false;
    uint8_t* p = Row(y) + 3 * int64_t{x};
    switch (mode) {
        case kModeRed:
            p[2] = in[0];
            return true;
        case kModeGreen:
            p[1] = in[0];
            return true;
        case kModeBlue:
            p[0] = in[0];
            return true;
        case kModeBgr:
            std::memcpy(p, in, 3);
            return true;
        default:
            return false;
    }
}

// Fills the buffer from the top row down without row padding. It needs width times height bytes,
// or three times that for kModeBgr at 24 bits.
bool CDib::GetRect(uint8_t* buffer, const DibRect& rect, int mode) const {
    if (!CheckRect(rect))
        return false;
    const int bits = header_->biBitCount;
    // The mode range has to be checked here, because the last branch of the loop takes whatever is
    // not red or green as blue.
    if (bits != 8 && (bits != 24 || mode < 0 || mode > kModeBgr))
        return false;
    const int n = rect.right - rect.left;
    const bool wide = bits == 24 && mode == kModeGrey && HasWideGrey();
    for (int y = rect.top; y < rect.bottom; ++y) {
        const uint8_t* row = Row(y);
        if (bits == 8) {
            std::memcpy(buffer, row + rect.left, size_t(n));
            buffer += n;
        } else if (mode == kModeBgr) {
            std::memcpy(buffer, row + 3 * rect.left, 3 * size_t(n));
            buffer += 3 * n;
        } else if (mode == kModeGrey) {
            const uint8_t* from = row + 3 * int64_t{rect.left};
            // The wide version stops short of the row's end, and the plain loop carries on from
            // the pixel it returned, or from 0 when it was not used.
            int x = wide ? WideGreyRow(from, n, buffer) : 0;
            for (const uint8_t* p = from + 3 * int64_t{x}; x < n; ++x, p += 3)
                buffer[x] = GreyOf(p[0], p[1], p[2]);
            buffer += n;
        } else {
            // One channel: red is the third byte of a pixel, blue the first.
            const uint8_t* p = row + 3 * int64_t{rect.left} +
                               (mode == kModeRed     ? 2
                                : mode == kModeGreen ? 1
                                                     : 0);
            for (int x = 0; x < n; ++x, p += 3)
                buffer[x] = *p;
            buffer += n;
        }
    }
    return true;
}

// Takes the buffer in the layout GetRect produces. Padding bytes at the row ends are not written,
// and a single-channel mode changes only that channel.
bool CDib::SetRect(const uint8_t* buffer, const DibRect& rect, int mode) {
    if (!CheckRect(rect))
        return false;
    const int bits = header_->biBitCount;
    if (bits != 8 && (bits != 24 || mode < 0 || mode > kModeBgr || mode == kModeGrey))
        return false;
    const int n = rect.right - rect.left;
    for (int y = rect.top; y < rect.bottom; ++y) {
        uint8_t* row = Row(y);
        if (bits == 8) {
            std::memcpy(row + rect.left, buffer, size_t(n));
            buffer += n;
        } else if (mode == kModeBgr) {
            std::memcpy(row + 3 * rect.left, buffer, 3 * size_t(n));
            buffer += 3 * n;
        } else {
            // One channel (grey was refused above).
            uint8_t* p = row + 3 * int64_t{rect.left} +
                         (mode == kModeRed     ? 2
                          : mode == kModeGreen ? 1
                                               : 0);
            for (int x = 0; x < n; ++x, p += 3)
                *p = buffer[x];
            buffer += n;
        }
    }
    return true;
}

}  // namespace lensfit
