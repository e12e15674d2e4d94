/*
 * Holds a bitmap as a header block plus pixel rows and moves it between memory, BMP streams and
 * memory-mapped BMP files. Headers that arrive from outside pass CheckedImageSize before their
 * pixel size is used, and the stream and mapped readers run NormaliseHeaderBlock before that. Once
 * header_ and colorEntries_ are set, ComputeMetrics derives imageSize_ and colorTable_, and
 * MakePalette then copies the table, so the order of these steps matters. The pixel, rectangle and
 * histogram methods reach their rows through GetStoredRow, which hides whether a row lies in the
 * buffer or in the mapping. Empty releases everything according to the two ownership fields, and
 * the readers and BuildHeader call it before they start.
 */
#include "image/raster/dib.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "image/raster/image_messages.h"
#include "image/raster/image_stream.h"
#include "platform/base/byte_order.h"
#include "platform/base/prompt.h"

namespace {

// The depths an image may hold. The pixel and rectangle methods accept only 8 and 24 of these, so
// an image of another depth can be created, read, copied and written but not addressed by pixel.
bool IsSupportedBitCount(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

SW_IMPLEMENT_SERIAL(CDib, platform::Object, 0)

std::array<uint8_t, kBmpFileHeaderSize> BmpFileHeader(int colorEntries, uint64_t imageSize) {
    // The pixel data starts right after the colour table: with 256 entries at 14 + 40 + 4 * 256 =
    // 1078, with none at 54.
    const uint32_t offBits = kBmpFileHeaderSize + kBmpInfoHeaderSize + 4 * colorEntries;
    // The size field has 32 bits; larger files (mapped images) carry its largest value.
    const uint64_t total = offBits + imageSize;
    // The remaining bytes start as zero, which leaves the reserved field between the size and the
    // pixel offset at zero.
    std::array<uint8_t, kBmpFileHeaderSize> h = {'B', 'M'};
    platform::PutLE32(h.data() + 2, static_cast<uint32_t>(std::min<uint64_t>(
                                        total, std::numeric_limits<uint32_t>::max())));
    platform::PutLE32(h.data() + 10, offBits);
    return h;
}

namespace {
std::atomic<uint64_t> pixelLimit{kDefaultImagePixelLimit};
}

uint64_t GetImagePixelLimit() {
    // Relaxed order is enough because the limit stands alone: no other data is published together
    // with it.
    return pixelLimit.load(std::memory_order_relaxed);
}

void SetImagePixelLimit(uint64_t pixels) {
    pixelLimit.store(pixels, std::memory_order_relaxed);
}

bool AcceptImagePixels(uint64_t width, uint64_t height) {
    const uint64_t limit = GetImagePixelLimit();
    // Dividing the limit avoids a product that could overflow 64 bits, and the zero test keeps the
    // division defined. With the default 2^28 and a height of 16384, a width of 16384 passes and
    // 16385 is refused.
    if (width == 0 || height == 0 || width <= limit / height)
        return true;
    image_text::Show(image_text::kCannotAllocate, true);
    return false;
}

int64_t CheckedImageSize(const BitmapInfoHeader& h, uint64_t available) {
    // Only a positive height passes, so top-down bitmaps, which BMP marks with a negative height,
    // are refused, as are compressed ones. It also makes the division below valid.
    if (h.biSize != kBmpInfoHeaderSize || h.biWidth <= 0 || h.biHeight <= 0 || h.biPlanes != 1 ||
        !IsSupportedBitCount(h.biBitCount) || h.biCompression != 0) {
        return -1;
    }
    const int64_t stride = DibRowStride(h.biWidth, h.biBitCount);
    // Tests the product by division first, because a signed overflow in stride * biHeight would be
    // undefined.
    if (stride > std::numeric_limits<int64_t>::max() / h.biHeight)
        return -1;
    const int64_t needed = stride * h.biHeight;
    // A stated size of 0 means "not given" and takes the computed one. For 5 x 3 pixels of 24 bits
    // a row is 15 bytes padded to 16, so 48 are needed: a stated 50 is kept, a stated 45 is
    // refused.
    const int64_t size = h.biSizeImage != 0 ? static_cast<int64_t>(h.biSizeImage) : needed;
    if (size < needed || static_cast<uint64_t>(size) > available)
        return -1;
    return size;
}

uint8_t GreyValue(uint8_t blue, uint8_t green, uint8_t red) {
    double v = 0.30 * red + 0.59 * green + 0.11 * blue;
    // The fraction is cut off, not rounded: pure red (255) gives 76.5 and becomes 76.
    return static_cast<uint8_t>(static_cast<int>(v));
}

CDib::CDib() = default;

CDib::~CDib() {
    Empty();
}

// Starts from an empty image, since the assignment releases what the target holds before it fills
// it. m_tag and m_enabled are not taken over from the source.
CDib::CDib(const CDib& other) : CDib() {
    *this = other;
}

CDib& CDib::operator=(const CDib& source) {
    if (this == &source)
        return *this;
    if (source.pixels_ != nullptr && source.Width() > 0 && source.Height() > 0) {
        CopyFrom(&source, true, -1);
    } else {
        Empty();
    }
    return *this;
}

// ---------------------------------------------------------------- header and metrics

void CDib::Empty() {
    // The mapping is closed before the side file object behind it is dropped.
    CloseMapFile();
    mappedSide_.reset();
    // Only kDibOwned blocks are freed here, and with std::free, so whatever is marked that way
    // must come from malloc or calloc. Borrowed blocks, blocks of the caller and mapped rows are
    // merely forgotten.
    if (headerOwnership_ == kDibOwned)
        std::free(header_);
    if (pixelOwnership_ == kDibOwned)
        std::free(pixels_);
    header_ = nullptr;
    pixels_ = nullptr;
    colorTable_ = nullptr;
    // Resetting the ownership along with the pointers makes a second Empty harmless, which matters
    // because failure paths and the destructor both call it.
    headerOwnership_ = kDibBorrowed;
    pixelOwnership_ = kDibBorrowed;
    imageSize_ = 0;
    colorEntries_ = 0;
    palette_.clear();
    hasPalette_ = false;
}

bool CDib::IsEmpty() const {
    return pixels_ == nullptr || Width() <= 0 || Height() <= 0;
}

void CDib::GetDimensions(int& width, int& height) const {
    width = Width();
    height = Height();
}

int CDib::Width() const {
    return header_ ? header_->biWidth : 0;
}
int CDib::Height() const {
    return header_ ? header_->biHeight : 0;
}
int CDib::GetBitCount() const {
    return header_ ? header_->biBitCount : 0;
}

int CDib::GetRowBytes() const {
    return header_ ? static_cast<int>(DibRowStride(header_->biWidth, header_->biBitCount)) : 0;
}

int CDib::GetBytesPerPixel() const {
    // Integer division, so 1-bit and 4-bit images give 0.
    return header_ ? header_->biBitCount / 8 : 0;
}

bool CDib::IsMapped() const {
    return mapFile_.IsMapped();
}

int CDib::ComputePaletteSize(int bitCount) {
    switch (bitCount) {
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

// Must run again whenever header_ points to a new block or its size fields change: colorTable_
// points into that block, and the allocations and copies rely on imageSize_. It leaves pixels_
// untouched.
void CDib::ComputeMetrics() {
    if (header_ == nullptr) {
        imageSize_ = 0;
        colorTable_ = nullptr;
        return;
    }
    // A stated size below what the rows need would have copies overrun their buffers;
    // the readers refuse such headers, and this keeps every other path safe too.
    const int64_t needed =
        DibRowStride(header_->biWidth, header_->biBitCount) * std::max(header_->biHeight, 0);
    imageSize_ = std::max<int64_t>(needed, header_->biSizeImage);
    colorTable_ =
        reinterpret_cast<RgbQuad*>(reinterpret_cast<uint8_t*>(header_) + kBmpInfoHeaderSize);
}

// The palette is a snapshot with the channels reordered from blue, green, red to red, green, blue.
// Later edits of the colour table show up in it only after another call.
bool CDib::MakePalette() {
    palette_.clear();
    hasPalette_ = false;
    if (colorEntries_ <= 0 || colorTable_ == nullptr)
        return false;
    palette_.resize(colorEntries_);
    for (int i = 0; i < colorEntries_; ++i) {
        palette_[i] = {colorTable_[i].rgbRed, colorTable_[i].rgbGreen, colorTable_[i].rgbBlue, 0};
    }
    hasPalette_ = true;
    return true;
}

// True only for the identity ramp, where entry i is (i, i, i) for all 256 entries; then an index
// is itself the grey value. A grey table in another order does not count.
bool CDib::IsGray256() const {
    if (header_ == nullptr || header_->biBitCount != 8 || colorEntries_ != 256)
        return false;
    for (int i = 0; i < 256; ++i) {
        const RgbQuad& q = colorTable_[i];
        if (q.rgbRed != i || q.rgbGreen != i || q.rgbBlue != i)
            return false;
    }
    return true;
}

bool CDib::AllocateHeader(size_t bytes) {
    // Zeroed memory matters: BuildHeader sets neither biCompression nor biSizeImage and relies on
    // both being 0, meaning uncompressed and "size not given".
    void* block = std::calloc(1, bytes);
    if (block == nullptr)
        return false;
    SetOwnedHeader(static_cast<BitmapInfoHeader*>(block));
    return true;
}

// Replaces the pointer without freeing the old block, so the image has to be emptied first.
// colorTable_ is stale until ComputeMetrics runs.
void CDib::SetOwnedHeader(BitmapInfoHeader* header) {
    header_ = header;
    headerOwnership_ = kDibOwned;
}

uint8_t* CDib::GetStoredRow(int64_t row) {
    if (header_ == nullptr || pixels_ == nullptr || row < 0 || row >= Height())
        return nullptr;
    // A mapped row is asked for anew each time, because pixels_ only marks the image as filled and
    // need not match the view mapped now.
    if (IsMapped())
        return mapFile_.GetRowPtr(static_cast<uint64_t>(row), 0);
    return pixels_ + row * DibRowStride(header_->biWidth, header_->biBitCount);
}

const uint8_t* CDib::GetStoredRow(int64_t row) const {
    // Shares the one lookup; the cast only reaches the non-const overload, which changes no field
    // but the mutable mapFile_.
    return const_cast<CDib*>(this)->GetStoredRow(row);
}

int64_t CDib::GetStoredRun(int64_t row, int64_t maxRows, const uint8_t** rows) const {
    // This call comes first because it brings the row into the view whose end is asked for below.
    const uint8_t* first = GetStoredRow(row);
    if (first == nullptr || maxRows <= 0)
        return 0;
    // Limits the run to the rows left: row 90 of 100 with maxRows 64 gives 10.
    int64_t n = std::min<int64_t>(maxRows, Height() - row);
    if (IsMapped()) {
        // Rows may be handed out as one block only if the file's row stride equals the image's;
        // otherwise each run is a single row.
        n = mapFile_.GetRowStride(0) == static_cast<uint64_t>(GetRowBytes())
                ? std::min<int64_t>(n, static_cast<int64_t>(mapFile_.ViewEndRow(0)) - row)
                : 1;
    }
    *rows = first;
    // The first row is known to be there, so at least 1 is returned. Callers that advance by the
    // result therefore always move on.
    return std::max<int64_t>(n, 1);
}

// ---------------------------------------------------------------- creation and copying

bool CDib::CreateImage(int width, int height, int bitCount, int colors, bool grey, int fill) {
    if (!BuildHeader(width, height, bitCount, colors, grey))
        return false;
    // At least one byte is requested, since malloc(0) may return null and would look like a
    // failure for an image without area.
    pixels_ = static_cast<uint8_t*>(std::malloc(imageSize_ > 0 ? imageSize_ : 1));
    if (pixels_ == nullptr) {
        image_text::ReportOutOfMemory();
        Empty();
        return false;
    }
    pixelOwnership_ = kDibOwned;
    if (fill >= 0)
        std::memset(pixels_, fill & 0xFF, imageSize_);
    return true;
}

bool CDib::BuildHeader(int width, int height, int bitCount, int colors, bool grey) {
    Empty();
    if (width < 0 || height < 0 || !IsSupportedBitCount(bitCount))
        return false;
    int entries = 0;
    if (bitCount == 1)
        entries = 2;
    if (bitCount == 4)
        entries = 16;
    // An 8-bit grey image gets the full ramp whatever colors says; otherwise the count is clamped
    // to 0..256. For the other depths colors is ignored.
    if (bitCount == 8)
        entries = grey ? 256 : std::min(std::max(colors, 0), 256);
    if (!AllocateHeader(kBmpInfoHeaderSize + 4 * entries)) {
        image_text::ReportOutOfMemory();
        Empty();
        return false;
    }
    BitmapInfoHeader& h = *header_;
    h.biSize = kBmpInfoHeaderSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bitCount);
    h.biClrUsed = h.biClrImportant = static_cast<uint32_t>(entries);
    colorEntries_ = entries;
    // Needed before the ramp is written, because colorTable_ is null until this call.
    ComputeMetrics();
    if (entries == 256 && grey) {
        for (int i = 0; i < 256; ++i) {
            colorTable_[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                              static_cast<uint8_t>(i), 0};
        }
    }
    MakePalette();
    return true;
}

// Uses the caller's block in place, without a copy. When it returns false, the image has not taken
// the block, and freeing it stays with the caller even if own is set.
bool CDib::AttachMemory(void* header, bool own, bool callers) {
    Empty();
    if (header == nullptr)
        return false;
    BitmapInfoHeader h;
    // The header is checked on a copy, so no field is read through the caller's pointer before the
    // check has passed.
    std::memcpy(&h, header, sizeof h);
    // No length comes with the pointer, so only the header's consistency is tested. The caller
    // must guarantee that the block really holds the table and all rows.
    if (CheckedImageSize(h, std::numeric_limits<uint64_t>::max()) < 0)
        return false;
    header_ = static_cast<BitmapInfoHeader*>(header);
    // With own set and callers clear, Empty will release the block with std::free, so it has to be
    // a malloc block.
    headerOwnership_ = !own ? kDibBorrowed : (callers ? kDibCallers : kDibOwned);
    colorEntries_ = static_cast<int32_t>(DibNumColors(header));
    ComputeMetrics();
    // The pixels lie in the header's block, so pixelOwnership_ stays borrowed; marking them owned
    // would free an address inside that block.
    pixels_ = FindDibBits(header);
    MakePalette();
    return true;
}

// Makes an in-memory copy, also from a mapped source. A mapped target is refused and left as it
// is, so the caller has to Empty it first. Without copyPixels only header and table are taken, and
// fill works as in CreateImage.
bool CDib::CopyFrom(const CDib* source, bool copyPixels, int fill) {
    if (IsMapped() || source == nullptr || source->header_ == nullptr)
        return false;
    if (source == this)
        return true;
    size_t headerBytes = kBmpInfoHeaderSize + 4 * static_cast<size_t>(source->colorEntries_);
    auto* header = static_cast<BitmapInfoHeader*>(std::malloc(headerBytes));
    if (header == nullptr) {
        image_text::ReportOutOfMemory();
        Empty();
        return false;
    }
    std::memcpy(header, source->header_, headerBytes);
    Empty();
    SetOwnedHeader(header);
    colorEntries_ = source->colorEntries_;
    ComputeMetrics();
    MakePalette();
    // imageSize_ was just derived from the copied header, while the source's value dates from its
    // last ComputeMetrics. If they differ, the memcpy of imageSize_ bytes below could read past
    // the source's buffer.
    if (imageSize_ != source->imageSize_) {
        Empty();
        return false;
    }
    pixels_ = static_cast<uint8_t*>(std::malloc(imageSize_ > 0 ? imageSize_ : 1));
    if (pixels_ == nullptr) {
        image_text::ReportOutOfMemory();
        Empty();
        return false;
    }
    pixelOwnership_ = kDibOwned;
    if (copyPixels) {
        // A mapped source is fetched row by row, since its rows need not all be in the view
        // together; one missing row gives up the whole copy.
        if (source->IsMapped()) {
            int64_t stride = GetRowBytes();
            for (int64_t row = 0; row < Height(); ++row) {
                const uint8_t* from = source->GetStoredRow(row);
                if (from == nullptr) {
                    Empty();
                    return false;
                }
                std::memcpy(pixels_ + row * stride, from, stride);
            }
        } else if (source->pixels_ != nullptr) {
            std::memcpy(pixels_, source->pixels_, imageSize_);
        }
    } else if (fill >= 0) {
        std::memset(pixels_, fill & 0xFF, imageSize_);
    }
    return true;
}

// ---------------------------------------------------------------- pixel access

bool CDib::GetPixel(uint8_t* out, int x, int y, int channel) const {
    if (header_ == nullptr || x < 0 || y < 0 || x >= Width() || y >= Height())
        return false;
    int bits = header_->biBitCount;
    if ((bits != 8 && bits != 24) || channel < 0 || channel > kChannelBgr)
        return false;
    // Turns the y counted from the top into a stored row: in an image 10 lines high, y = 0 is
    // stored row 9 and y = 9 is row 0.
    const uint8_t* row = GetStoredRow(Height() - y - 1);
    if (row == nullptr)
        return false;
    // An 8-bit image yields one byte, the raw index, whatever the channel. Even kChannelBgr does
    // not fill three bytes here, unlike in GetRect.
    if (bits == 8) {
        out[0] = row[x];
        return true;
    }
    const uint8_t* p = row + 3 * static_cast<int64_t>(x);
    switch (channel) {
        case kChannelRed:
            out[0] = p[2];
            break;
        case kChannelGreen:
            out[0] = p[1];
            break;
        case kChannelBlue:
            out[0] = p[0];
            break;
        case kChannelGrey:
            out[0] = GreyValue(p[0], p[1], p[2]);
            break;
        default:
            std::memcpy(out, p, 3);
            break;
    }
    return true;
}

bool CDib::SetPixel(const uint8_t* in, int x, int y, int channel) {
    if (header_ == nullptr || x < 0 || y < 0 || x >= Width() || y >= Height())
        return false;
    int bits = header_->biBitCount;
    if ((bits != 8 && bits != 24) || channel < 0 || channel > kChannelBgr)
        return false;
    // One grey value does not determine three channels, so it is refused for a single pixel;
    // SetRect instead writes it to all three.
    if (bits == 24 && channel == kChannelGrey)
        return false;
    uint8_t* row = GetStoredRow(Height() - y - 1);
    if (row == nullptr)
        return false;
    if (bits == 8) {
        row[x] = in[0];
        return true;
    }
    uint8_t* p = row + 3 * static_cast<int64_t>(x);
    switch (channel) {
        case kChannelRed:
            p[2] = in[0];
            break;
        case kChannelGreen:
            p[1] = in[0];
            break;
        case kChannelBlue:
            p[0] = in[0];
            break;
        default:
            std::memcpy(p, in, 3);
            break;
    }
    return true;
}

namespace {

// Empty and inverted rectangles fail too, so Width() and Height() are positive afterwards and can
// be used as byte counts without wrapping.
bool RectInside(const DibRect& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height &&
           r.left < r.right && r.top < r.bottom;
}

}  // namespace

// Fills the buffer from the top line down, without row padding. A 10 x 4 rectangle takes 40 bytes,
// or 120 with kChannelBgr. If a row cannot be mapped it returns false with the lines before it
// already written.
bool CDib::GetRect(uint8_t* buffer, const DibRect& rect, int channel) const {
    if (header_ == nullptr || pixels_ == nullptr || !RectInside(rect, Width(), Height())) {
        return false;
    }
    int bits = header_->biBitCount;
    if ((bits != 8 && bits != 24) || channel < 0 || channel > kChannelBgr)
        return false;
    uint8_t* out = buffer;
    for (int y = rect.top; y < rect.bottom; ++y) {
        const uint8_t* row = GetStoredRow(Height() - y - 1);
        if (row == nullptr)
            return false;
        if (bits == 8) {
            const uint8_t* p = row + rect.left;
            // The index itself is repeated as blue, green and red; the colour table is not
            // consulted, so the result is a true grey only for an image that passes IsGray256.
            if (channel == kChannelBgr) {
                for (int x = rect.left; x < rect.right; ++x, ++p) {
                    out[0] = out[1] = out[2] = *p;
                    out += 3;
                }
            } else {
                std::memcpy(out, p, rect.Width());
                out += rect.Width();
            }
            continue;
        }
        const uint8_t* p = row + 3 * static_cast<int64_t>(rect.left);
        if (channel == kChannelBgr) {
            std::memcpy(out, p, 3 * static_cast<size_t>(rect.Width()));
            out += 3 * static_cast<size_t>(rect.Width());
            continue;
        }
        for (int x = rect.left; x < rect.right; ++x, p += 3) {
            switch (channel) {
                case kChannelRed:
                    *out++ = p[2];
                    break;
                case kChannelGreen:
                    *out++ = p[1];
                    break;
                case kChannelBlue:
                    *out++ = p[0];
                    break;
                default:
                    *out++ = GreyValue(p[0], p[1], p[2]);
                    break;
            }
        }
    }
    return true;
}

// The counterpart of GetRect with the same unpadded, top-down buffer. Lines written before a row
// fails to map stay changed.
bool CDib::SetRect(const uint8_t* buffer, const DibRect& rect, int channel) {
    if (header_ == nullptr || pixels_ == nullptr || !RectInside(rect, Width(), Height())) {
        return false;
    }
    int bits = header_->biBitCount;
    if ((bits != 8 && bits != 24) || channel < 0 || channel > kChannelBgr)
        return false;
    const uint8_t* in = buffer;
    for (int y = rect.top; y < rect.bottom; ++y) {
        uint8_t* row = GetStoredRow(Height() - y - 1);
        if (row == nullptr)
            return false;
        if (bits == 8) {
            uint8_t* p = row + rect.left;
            // Triples are reduced to their grey value and stored as an index, which again presumes
            // a grey ramp as the colour table.
            if (channel == kChannelBgr) {
                for (int x = rect.left; x < rect.right; ++x, in += 3) {
                    *p++ = GreyValue(in[0], in[1], in[2]);
                }
            } else {
                std::memcpy(p, in, rect.Width());
                in += rect.Width();
            }
            continue;
        }
        uint8_t* p = row + 3 * static_cast<int64_t>(rect.left);
        if (channel == kChannelBgr) {
            std::memcpy(p, in, 3 * static_cast<size_t>(rect.Width()));
            in += 3 * static_cast<size_t>(rect.Width());
            continue;
        }
        for (int x = rect.left; x < rect.right; ++x, p += 3) {
            uint8_t v = *in++;
            switch (channel) {
                case kChannelRed:
                    p[2] = v;
                    break;
                case kChannelGreen:
                    p[1] = v;
                    break;
                case kChannelBlue:
                    p[0] = v;
                    break;
                // A grey buffer sets all three channels, so the pixel turns neutral instead of
                // changing one component.
                default:
                    p[0] = p[1] = p[2] = v;
                    break;
            }
        }
    }
    return true;
}

// Counts colours, not indices: with entry 7 = red 200, green 10, blue 0, each pixel of index 7
// raises red[200], green[10] and blue[0]. Row order is irrelevant, so stored rows are walked
// directly.
bool CDib::GetHistogram(uint32_t red[256], uint32_t green[256], uint32_t blue[256]) const {
    std::memset(red, 0, 256 * sizeof(uint32_t));
    std::memset(green, 0, 256 * sizeof(uint32_t));
    std::memset(blue, 0, 256 * sizeof(uint32_t));
    if (header_ == nullptr || pixels_ == nullptr)
        return false;
    int bits = header_->biBitCount;
    if (!((bits == 8 && colorEntries_ > 0) || bits == 24))
        return false;
    int width = Width();
    for (int64_t r = 0; r < Height(); ++r) {
        const uint8_t* row = GetStoredRow(r);
        if (row == nullptr) {
            // Partial counts are wiped, so a false result always comes with three zeroed tables.
            std::memset(red, 0, 256 * sizeof(uint32_t));
            std::memset(green, 0, 256 * sizeof(uint32_t));
            std::memset(blue, 0, 256 * sizeof(uint32_t));
            return false;
        }
        if (bits == 8) {
            for (int x = 0; x < width; ++x) {
                // An index past the colour table has no colour to count.
                if (row[x] >= colorEntries_)
                    continue;
                const RgbQuad& q = colorTable_[row[x]];
                ++red[q.rgbRed];
                ++green[q.rgbGreen];
                ++blue[q.rgbBlue];
            }
        } else {
            for (const uint8_t* p = row; p < row + 3 * static_cast<int64_t>(width); p += 3) {
                ++blue[p[0]];
                ++green[p[1]];
                ++red[p[2]];
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------- BMP stream

bool CDib::Write(ImageStream& stream) const {
    if (header_ == nullptr)
        return false;
    // Header and colour table are contiguous in one block, which lets a single write cover both.
    const uint32_t tableBytes = 4 * static_cast<uint32_t>(colorEntries_);
    const auto fileHeader = BmpFileHeader(colorEntries_, imageSize_);
    if (!stream.Write(fileHeader.data(), fileHeader.size()) ||
        !stream.Write(header_, kBmpInfoHeaderSize + tableBytes)) {
        return false;
    }
    // An image with a header but no pixels writes its headers only and still succeeds.
    if (pixels_ == nullptr)
        return true;
    if (!IsMapped())
        return stream.Write(pixels_, static_cast<size_t>(imageSize_));
    return WriteStoredRows(stream);
}

bool CDib::WriteStoredRows(ImageStream& stream) const {
    // Mapped rows go out a view's run at a time, in blocks of up to 4 MiB.
    const int64_t stride = GetRowBytes();
    // With a stride of 3000 bytes this gives 4194304 / 3000 = 1398 rows; a row longer than 4 MiB
    // still goes out alone.
    const int64_t rowsPerWrite =
        std::max<int64_t>((int64_t{4} << 20) / std::max<int64_t>(stride, 1), 1);
    for (int64_t row = 0; row < Height();) {
        const uint8_t* p = nullptr;
        const int64_t n = GetStoredRun(row, rowsPerWrite, &p);
        // A run of 0 means the row could not be mapped. Writing stops, since skipping it would
        // shift all later rows in the file.
        if (n == 0 || !stream.Write(p, static_cast<size_t>(n * stride)))
            return false;
        row += n;
    }
    return true;
}

// Later header versions (108 and 124 bytes) carry nothing the image uses, so their extra
// fields are dropped.
int NormaliseHeaderBlock(std::vector<uint8_t>& block) {
    if (block.size() < kBmpInfoHeaderSize)
        return -1;
    BitmapInfoHeader h;
    std::memcpy(&h, block.data(), sizeof h);
    // The upper bound also keeps the unsigned subtraction block.size() - h.biSize below from
    // wrapping.
    if (h.biSize < kBmpInfoHeaderSize || h.biSize > block.size())
        return -1;
    if (h.biWidth <= 0 || h.biHeight <= 0 || h.biPlanes != 1)
        return -1;
    if (!IsSupportedBitCount(h.biBitCount) || h.biCompression != 0)
        return -1;
    // In BMP, a biClrUsed of 0 stands for the full table of the depth. An 8-bit image with pixel
    // offset 1078 leaves a block of 1064 bytes: a 40-byte header has room for (1064 - 40) / 4 =
    // 256 entries, but a 108-byte header only for 239 and is refused.
    uint64_t entries = h.biClrUsed != 0 ? h.biClrUsed : CDib::ComputePaletteSize(h.biBitCount);
    if (entries > (block.size() - h.biSize) / 4)
        return -1;
    // Longer headers are rebuilt so that the table follows at byte 40, where ComputeMetrics looks
    // for it. A block that already has the 40-byte header stays as it is, including bytes between
    // table and pixels.
    if (h.biSize != kBmpInfoHeaderSize) {
        std::vector<uint8_t> normal(kBmpInfoHeaderSize + 4 * entries);
        const uint32_t tableAt = h.biSize;
        h.biSize = kBmpInfoHeaderSize;
        std::memcpy(normal.data(), &h, sizeof h);
        std::memcpy(normal.data() + kBmpInfoHeaderSize, block.data() + tableAt, 4 * entries);
        block.swap(normal);
    }
    return static_cast<int>(entries);
}

// Reads from the current position, which need not be the stream's start, and on success leaves it
// just behind the pixel data. On failure the image is empty. The order is deliberate: all size
// checks precede the allocation of the pixels.
bool CDib::Read(ImageStream& stream) {
    Empty();
    uint8_t fileHeader[kBmpFileHeaderSize];
    if (stream.Read(fileHeader, sizeof fileHeader) < sizeof fileHeader)
        return false;
    auto refuse = [this] {
        Empty();
        platform::ShowMessage(image_text::kInvalidBitmapFile);
        return false;
    };
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return refuse();
    const uint64_t offBits = platform::GetLE32(fileHeader + 10);
    const uint64_t position = stream.GetPosition();
    const uint64_t length = stream.GetLength();
    // The offset counts from the file header, of which 14 bytes are already consumed, so the rest
    // is compared with what the stream has left. This also bounds the block allocated next.
    if (offBits < kBmpFileHeaderSize + kBmpInfoHeaderSize || position > length ||
        offBits - kBmpFileHeaderSize > length - position) {
        return refuse();
    }
    // Taking everything up to the pixel offset puts the stream exactly at the first stored row.
    std::vector<uint8_t> block(offBits - kBmpFileHeaderSize);
    if (stream.Read(block.data(), block.size()) < block.size())
        return refuse();
    int entries = NormaliseHeaderBlock(block);
    if (entries < 0)
        return refuse();
    BitmapInfoHeader h;
    std::memcpy(&h, block.data(), sizeof h);
    const uint64_t at = stream.GetPosition();
    if (at > length || CheckedImageSize(h, length - at) < 0)
        return refuse();
    // Returns without refuse(), because AcceptImagePixels has already shown its own message.
    if (!AcceptImagePixels(static_cast<uint64_t>(h.biWidth), static_cast<uint64_t>(h.biHeight))) {
        Empty();
        return false;
    }
    if (!AllocateHeader(block.size())) {
        image_text::ReportOutOfMemory();
        Empty();
        return false;
    }
    std::memcpy(header_, block.data(), block.size());
    colorEntries_ = entries;
    ComputeMetrics();
    pixels_ = static_cast<uint8_t*>(std::malloc(imageSize_ > 0 ? imageSize_ : 1));
    if (pixels_ == nullptr) {
        image_text::ReportOutOfMemory();
        Empty();
        return false;
    }
    pixelOwnership_ = kDibOwned;
    // imageSize_ equals the size checked above; if the header states more than the rows need, the
    // surplus is read too, so the stream ends up behind it.
    if (stream.Read(pixels_, imageSize_) < static_cast<size_t>(imageSize_))
        return refuse();
    MakePalette();
    return true;
}

bool CDib::Write(platform::File& file) const {
    FileImageStream stream(file);
    return Write(stream);
}

bool CDib::Read(platform::File& file) {
    FileImageStream stream(file);
    return Read(stream);
}

void CDib::Serialize(platform::Archive& ar) {
    // The bitmap bypasses the archive and works on its file directly, so anything the archive
    // still buffers must be settled first or the bytes would end up out of order.
    ar.Flush();
    platform::File* file = ar.GetFile();
    bool ok = ar.IsStoring() ? Write(*file) : Read(*file);
    if (!ok) {
        throw platform::ArchiveException(platform::ArchiveException::Cause::Generic,
                                         file->GetFilePath());
    }
}

// ---------------------------------------------------------------- mapped BMP files

bool CDib::OpenMappedBmp(const std::string& path) {
    Empty();
    std::vector<uint8_t> block;
    uint64_t offBits = 0;
    uint64_t length = 0;
    {
        // The scope ends this file object before mapFile_ opens the same path.
        platform::File file;
        if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kShareDenyNone |
                                 platform::open_flags::kBinary)) {
            image_text::ShowWithPath(image_text::kFailedToReadFile, path);
            return false;
        }
        try {
            uint8_t fileHeader[kBmpFileHeaderSize];
            if (file.Read(fileHeader, sizeof fileHeader) < sizeof fileHeader)
                return false;
            offBits = platform::GetLE32(fileHeader + 10);
            length = file.GetLength();
            if (fileHeader[0] != 'B' || fileHeader[1] != 'M' ||
                offBits < kBmpFileHeaderSize + kBmpInfoHeaderSize || offBits > length) {
                image_text::ShowWithPath(image_text::kFailedToReadFile, path);
                return false;
            }
            block.resize(offBits - kBmpFileHeaderSize);
            if (file.Read(block.data(), block.size()) < block.size()) {
                image_text::ShowWithPath(image_text::kFailedToReadFile, path);
                return false;
            }
        } catch (const platform::FileException&) {
            image_text::ShowWithPath(image_text::kFailedToReadFile, path);
            return false;
        }
    }
    const int entries = NormaliseHeaderBlock(block);
    BitmapInfoHeader h{};
    if (entries >= 0)
        std::memcpy(&h, block.data(), sizeof h);
    // Rows a cut file lacks are no rows (GetStoredRow gives null), so a cut file opens; but
    // a stated size beyond both the rows' own and the file's end is a lie about the file,
    // whose copy would come out empty.
    const int64_t size =
        entries < 0 ? -1 : CheckedImageSize(h, std::numeric_limits<uint64_t>::max());
    // Only a checked size has a row product that fits; a header refused above may not.
    const bool overstated = size >= 0 &&
                            size > DibRowStride(h.biWidth, h.biBitCount) * h.biHeight &&
                            static_cast<uint64_t>(size) > length - offBits;
    // With rows of 48 bytes in total and 48 bytes behind the offset, a stated size of 50 is
    // refused; with a stated 48 and only 20 bytes there, the file still opens.
    if (size < 0 || overstated || !AllocateHeader(block.size())) {
        image_text::ShowWithPath(image_text::kFailedToReadFile, path);
        Empty();
        return false;
    }
    std::memcpy(header_, block.data(), block.size());
    colorEntries_ = entries;
    ComputeMetrics();
    MakePalette();
    // The layout needs GetRowBytes and so the finished header, and it has to be known before rows
    // are requested.
    mapFile_.SetLayout(offBits, GetRowBytes(), 0);
    platform::FileException error(platform::FileException::Cause::None, path);
    if (!mapFile_.OpenFile(path, &error)) {
        if (error.cause() == platform::FileException::Cause::AccessDenied ||
            error.cause() == platform::FileException::Cause::SharingViolation) {
            image_text::ShowWithPath(image_text::kFileAccessRefused, path);
        } else if (error.cause() == platform::FileException::Cause::None) {
            image_text::ShowWithPath(image_text::kFailedToReadFile, path);
        }
        Empty();
        return false;
    }
    // The first row must map, so a file that lacks even that one does not open. pixels_ then
    // serves as the sign that the image is not empty.
    pixels_ = mapFile_.GetRowPtr(0, 0);
    pixelOwnership_ = kDibBorrowed;
    if (pixels_ == nullptr) {
        image_text::ShowWithPath(image_text::kFailedToReadFile, path);
        Empty();
        return false;
    }
    return true;
}

bool CDib::CreateMappedImage(const std::string& path, int width, int height, int bitCount,
                             int colors, bool grey, int fill) {
    // The header built here only serves to write the side file. The image is then emptied and
    // opened again from that file, so its state comes from what was written.
    if (!BuildHeader(width, height, bitCount, colors, grey))
        return false;
    auto side = std::make_unique<platform::SiblingFile>(path);
    platform::File file;
    platform::FileException error(platform::FileException::Cause::None, path);
    if (!file.OpenSide(*side, platform::open_flags::kWrite | platform::open_flags::kBinary,
                       &error)) {
        image_text::ReportFileException(error);
        Empty();
        return false;
    }
    try {
        const auto fileHeader = BmpFileHeader(colorEntries_, imageSize_);
        // The full length is set up front so that the rows exist for the mapping: a 1000 x 1000
        // grey image takes 14 + 40 + 1024 + 1000000 = 1001078 bytes.
        file.SetLengthReserved(fileHeader.size() + kBmpInfoHeaderSize + 4 * colorEntries_ +
                               static_cast<uint64_t>(imageSize_));
        file.Write(fileHeader.data(), fileHeader.size());
        file.Write(header_, kBmpInfoHeaderSize + 4 * colorEntries_);
        file.Close();
    } catch (const platform::FileException& e) {
        image_text::ReportFileException(e);
        file.Abort();
        Empty();
        return false;
    }
    Empty();
    if (!OpenMappedBmp(side->path()))
        return false;
    // Handed over only now, because OpenMappedBmp calls Empty, which would drop a side file
    // already stored in mappedSide_.
    mappedSide_ = std::move(side);
    // Values outside 0..255 mean no fill here; they are not masked as in CreateImage. Each row is
    // set over its whole stride, padding included.
    if (fill >= 0 && fill <= 255) {
        const int64_t stride = GetRowBytes();
        for (int64_t row = 0; row < Height(); ++row) {
            uint8_t* p = GetStoredRow(row);
            if (p == nullptr) {
                Empty();
                return false;
            }
            std::memset(p, fill, stride);
        }
    }
    return true;
}

bool CDib::CommitMappedImage() {
    if (mappedSide_ == nullptr || !mapFile_.IsMapped())
        return false;
    // The rows written through the mapping reach the disk with the side file's fsync.
    if (!mappedSide_->Commit()) {
        // Error and target are read before Empty, which destroys mappedSide_.
        const int err = mappedSide_->error();
        image_text::ReportFileException(platform::FileException(
            platform::FileException::CauseFromErrno(err), mappedSide_->target(), err));
        Empty();
        return false;
    }
    // The target name is taken before the side object goes. Without that object, a later Empty has
    // no side file to discard and a second commit returns false.
    mapFile_.SetRenamedPath(mappedSide_->target());
    mappedSide_.reset();
    return true;
}

// header_ is a heap copy, not part of the mapping, so changes to header or colour table reach the
// file only through this call. The rows do not move, so they must start right behind the table, as
// CreateMappedImage lays them out, and colorEntries_ must not have grown.
bool CDib::WriteMappedBmpHeader() {
    if (header_ == nullptr || !mapFile_.IsOpen())
        return false;
    try {
        const auto fileHeader = BmpFileHeader(colorEntries_, imageSize_);
        mapFile_.SeekToBegin();
        mapFile_.Write(fileHeader.data(), fileHeader.size());
        mapFile_.Write(header_, kBmpInfoHeaderSize + 4 * colorEntries_);
    } catch (const platform::FileException& e) {
        image_text::ReportFileException(e);
        return false;
    }
    return true;
}
