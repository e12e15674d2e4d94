// Statistics, conversions, lookup tables and resampling of 8-bit and 24-bit images.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "calib/image/dib.h"
#include "calib/image/image_messages.h"

namespace lensfit {

namespace {

// Depths the code here reads as whole bytes: one byte per pixel at 8 bits, and blue, green, red at
// 24.
bool IsPixelFormat(int bits) {
    return bits == 8 || bits == 24;
}

}  // namespace

// ---------------------------------------------------------------- statistics

bool CDib::GetMeanInRect(const DibRect& rect, double& mean) const {
    if (!CheckRect(rect) || !IsPixelFormat(header_->biBitCount))
        return false;
    // right and bottom are exclusive: left 2 and right 5 give n = 3 columns.
    const int n = rect.right - rect.left;
    const int m = rect.bottom - rect.top;
    double sum = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
        const uint8_t* row = Row(y);
        double rowSum = 0;
        // At 8 bits the mean is that of the stored bytes; the colour table is not consulted.
        if (header_->biBitCount == 8) {
            // Whole numbers: their sum is the same in any order.
            uint64_t whole = 0;
            for (int x = rect.left; x < rect.right; ++x)
                whole += row[x];
            rowSum = static_cast<double>(whole);
        } else {
            for (int x = rect.left; x < rect.right; ++x) {
                const uint8_t* p = row + 3 * x;
                // The weights add up to 1, so the result stays on the 0 to 255 scale: bytes 10,
                // 20, 30 give 1.1 + 11.8 + 9 = 21.9.
                rowSum += 0.11 * p[0] + 0.59 * p[1] + 0.30 * p[2];
            }
        }
        // The mean of the row means equals the mean of all pixels because every row has the same
        // n: rows {1, 3} and {5, 7} give 2 and 6, then 4.
        sum += rowSum / n;
    }
    mean = sum / m;
    return true;
}

bool CDib::GetValueRange(ChannelRange& min, ChannelRange& max) const {
    if (header_ == nullptr || IsCompressed())
        return false;
    // Starting values that the first colour replaces. If no colour is found, for example without
    // pixels or at another depth, they stay and the method still returns true, so a caller can
    // recognise an empty range by min being above max.
    min = {INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    max = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
    const int bits = header_->biBitCount;
    const bool palette = bits == 8 && colorTable_ != nullptr && colorCount_ > 0;
    if (pixels_ != nullptr && (palette || bits == 24)) {
        const DibPoint size = GetDimensions();
        // An 8-bit image's range is that of the colours of the indexes it uses.
        bool used[256] = {};
        if (bits == 8)
            for (int y = 0; y < size.y; ++y) {
                const uint8_t* row = Row(y);
                for (int x = 0; x < size.x; ++x)
                    used[row[x]] = true;
            }
        // An index at or past colorCount_ has no colour and adds nothing to the range. The bound
        // of 256 keeps i inside used when the table is longer.
        for (int i = 0; bits == 8 && i < 256 && i < colorCount_; ++i) {
            if (!used[i])
                continue;
            const RgbQuad& q = colorTable_[i];
            // The explicit <int> is needed because the table's fields and the range's fields
            // differ in type, which std::min cannot deduce from.
            min.red = std::min<int>(min.red, q.rgbRed), max.red = std::max<int>(max.red, q.rgbRed);
            min.green = std::min<int>(min.green, q.rgbGreen),
            max.green = std::max<int>(max.green, q.rgbGreen);
            min.blue = std::min<int>(min.blue, q.rgbBlue),
            max.blue = std::max<int>(max.blue, q.rgbBlue);
        }
        for (int y = 0; y < size.y && bits == 24; ++y) {
            const uint8_t* row = Row(y);
            for (int x = 0; x < size.x; ++x) {
                const int b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
                min.red = std::min(min.red, r), max.red = std::max(max.red, r);
                min.green = std::min(min.green, g), max.green = std::max(max.green, g);
                min.blue = std::min(min.blue, b), max.blue = std::max(max.blue, b);
            }
        }
    }
    min.all = std::min({min.red, min.green, min.blue});
    max.all = std::max({max.red, max.green, max.blue});
    return true;
}

bool CDib::GetHistogram(uint32_t red[256], uint32_t green[256], uint32_t blue[256]) const {
    if (header_ == nullptr || IsCompressed())
        return false;
    // Cleared before the depth is looked at, so an image of another depth, or one without pixels,
    // returns true with every count at zero.
    std::fill_n(red, 256, 0u);
    std::fill_n(green, 256, 0u);
    std::fill_n(blue, 256, 0u);
    const int bits = header_->biBitCount;
    if (pixels_ == nullptr || !(bits == 24 || (bits == 8 && colorTable_ != nullptr)))
        return true;
    const DibPoint size = GetDimensions();
    for (int y = 0; y < size.y; ++y) {
        const uint8_t* row = Row(y);
        for (int x = 0; x < size.x; ++x) {
            if (bits == 8) {
                // A pixel without a table entry is counted nowhere, so a channel's counts may add
                // up to less than the number of pixels.
                if (row[x] >= colorCount_)
                    continue;
                const RgbQuad& q = colorTable_[row[x]];
                ++red[q.rgbRed], ++green[q.rgbGreen], ++blue[q.rgbBlue];
            } else {
                const uint8_t* p = row + 3 * x;
                ++blue[p[0]], ++green[p[1]], ++red[p[2]];
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------- conversions

bool CDib::ToGray8(CDib& destination) const {
    // An image that is already grey is refused too, so false does not always mean that something
    // failed. The destination must be another image because CreateImage is called on it before the
    // source pixels are read.
    if (header_ == nullptr || pixels_ == nullptr || IsCompressed() || header_->biBitCount < 8 ||
        IsGray256() || &destination == this)
        return false;
    const DibPoint size = GetDimensions();
    if (!destination.CreateImage(size.x, size.y, 8, 256, true, 255))
        return false;
    if (header_->biBitCount == 8) {
        // Every byte, padding included, through its colour-table entry.
        uint8_t grey[256] = {};
        // Entries past the table keep the 0 set above, so a stray byte in the pixels or the
        // padding still finds a value.
        for (int i = 0; i < colorCount_; ++i)
            grey[i] =
                GreyOf(colorTable_[i].rgbBlue, colorTable_[i].rgbGreen, colorTable_[i].rgbRed);
        // Both images are 8 bits deep and equally wide, so one flat loop can replace the walk by
        // rows; the smaller size keeps it within both buffers.
        const int64_t bytes = std::min(imageSize_, destination.imageSize_);
        for (int64_t i = 0; i < bytes; ++i)
            destination.pixels_[i] = grey[pixels_[i]];
    } else if (header_->biBitCount == 24) {
        for (int y = 0; y < size.y; ++y) {
            const uint8_t* src = Row(y);
            uint8_t* dst = destination.Row(y);
            for (int x = 0; x < size.x; ++x, src += 3)
                dst[x] = GreyOf(src[0], src[1], src[2]);
        }
    }
    return true;
}

bool CDib::ToRgb24(CDib& destination) const {
    if (header_ == nullptr || pixels_ == nullptr || IsCompressed() || header_->biBitCount != 8 ||
        IsGray256() || &destination == this)
        return false;
    const DibPoint size = GetDimensions();
    if (!destination.CreateImage(size.x, size.y, 24, 0, false, 255))
        return false;
    for (int y = 0; y < size.y; ++y) {
        const uint8_t* src = Row(y);
        uint8_t* dst = destination.Row(y);
        for (int x = 0; x < size.x; ++x, dst += 3) {
            // Such a pixel keeps the value that CreateImage gave it.
            if (src[x] >= colorCount_)
                continue;
            const RgbQuad& q = colorTable_[src[x]];
            dst[0] = q.rgbBlue, dst[1] = q.rgbGreen, dst[2] = q.rgbRed;
        }
    }
    return true;
}

bool CDib::Invert() {
    if (header_ == nullptr)
        return false;
    // With a colour table it is the colours that are inverted, 200 becoming 55, and the pixels
    // keep their indexes. Changing both would make the indexes point at other entries.
    for (int i = 0; i < colorCount_; ++i) {
        RgbQuad& q = colorTable_[i];
        q.rgbRed = uint8_t(255 - q.rgbRed);
        q.rgbGreen = uint8_t(255 - q.rgbGreen);
        q.rgbBlue = uint8_t(255 - q.rgbBlue);
    }
    // Without a table the bytes are the values themselves. The loop runs over the whole buffer, so
    // row padding is inverted as well.
    if (colorCount_ == 0 && pixels_ != nullptr) {
        for (int64_t i = 0; i < imageSize_; ++i)
            pixels_[i] = uint8_t(255 - pixels_[i]);
    }
    MakePalette();
    return true;
}

bool CDib::ApplyLut(const uint8_t red[256], const uint8_t green[256], const uint8_t blue[256]) {
    // This applies to 24-bit images too, although their table is not used below. header_ is read
    // next without a test of its own, so a non-null colorTable_ has to imply a header.
    if (colorTable_ == nullptr)
        return false;
    if (header_->biBitCount == 8) {
        // The look-up goes through the colours and not the indexes, so the pixel bytes stay as
        // they are: an entry with red 10 gets red[10].
        for (int i = 0; i < colorCount_; ++i) {
            RgbQuad& q = colorTable_[i];
            q.rgbRed = red[q.rgbRed], q.rgbGreen = green[q.rgbGreen], q.rgbBlue = blue[q.rgbBlue];
        }
    } else if (header_->biBitCount == 24) {
        if (pixels_ == nullptr)
            return false;
        const DibPoint size = GetDimensions();
        for (int y = 0; y < size.y; ++y) {
            uint8_t* p = Row(y);
            for (int x = 0; x < size.x; ++x, p += 3)
                p[0] = blue[p[0]], p[1] = green[p[1]], p[2] = red[p[2]];
        }
    } else {
        return false;
    }
    MakePalette();
    return true;
}

// ---------------------------------------------------------------- resampling

bool CDib::PrepareResampled(const CDib& source, int width, int height) {
    // Empty() runs before anything is read from source, so source must be a different image; the
    // callers refuse source == this.
    Empty();
    const int count = source.colorCount_;
    if (!AllocateHeader(count))
        return false;
    // 40 bytes is the size of a BITMAPINFOHEADER. Copying it whole carries over the depth, and the
    // fields that depend on the size are replaced below.
    std::memcpy(header_, source.header_, 40);
    std::memcpy(colorTable_, source.colorTable_, 4 * size_t(count));
    header_->biWidth = width;
    header_->biHeight = height;
    // The copied value would describe the source's pixels; the format allows 0 for uncompressed
    // rows.
    header_->biSizeImage = 0;
    colorCount_ = count;
    // Has to come after the new width and height and before the allocation, which takes its size
    // from imageSize_.
    ComputeMetrics();
    // An image of size zero still gets one byte. With nothrow a failure gives null, which is
    // handled below by emptying the image again.
    pixels_ = new (std::nothrow) uint8_t[imageSize_ == 0 ? 1 : size_t(imageSize_)];
    if (pixels_ == nullptr) {
        Empty();
        return false;
    }
    pixelKind_ = kPixelsHeap;
    return true;
}

// Takes the nearest source pixel up and to the left, without blending. fx and fy are source pixels
// per target pixel: with fx = 2.5 the target columns 0, 1, 2, 3 read the source columns 0, 2, 5,
// 7.
bool CDib::ResampleInto(const CDib& source, double fx, double fy, int width, int height) {
    if (!PrepareResampled(source, width, height))
        return false;
    // The depth came over with the source's header, so this test is in effect one on the source.
    const int bits = header_->biBitCount;
    if (!IsPixelFormat(bits)) {
        ShowImageMessage(kMsgThumbnailFailed);
        return false;
    }
    // Reading and writing use the same mode, so a pixel is stored in the form in which it was
    // fetched.
    const int mode = bits == 8 ? 0 : kModeBgr;
    for (int y = 0; y < height; ++y) {
        const int sy = static_cast<int>(y * fy);
        for (int x = 0; x < width; ++x) {
            // Zeroed for each pixel, as the result of GetPixel is not tested: a read that fills
            // nothing then gives zeros and not leftover bytes.
            uint8_t p[3] = {};
            source.GetPixel(p, static_cast<int>(x * fx), sy, mode);
            SetPixel(p, x, y, mode);
        }
    }
    MakePalette();
    return true;
}

// A target side the factors give, or -1 when it is no side an image can have.
static int TargetSide(int side, double factor) {
    // Rounds down through the cast below: side 100 with factor 3 gives 33.
    const double target = side / factor;
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined. Side 1000 with factor 1e-9 gives 1e12 and so -1; NaN fails the comparisons and
    // gives -1 too.
    return target >= 0 && target <= INT_MAX ? static_cast<int>(target) : -1;
}

bool CDib::Resample(const CDib* source, double fx, double fy) {
    // Written as !(fx > 0) so that NaN is refused along with zero and negative factors.
    if (source == nullptr || source == this || source->header_ == nullptr ||
        source->pixels_ == nullptr || source->IsCompressed() || !(fx > 0) || !(fy > 0))
        return false;
    const DibPoint size = source->GetDimensions();
    const int width = TargetSide(size.x, fx);
    const int height = TargetSide(size.y, fy);
    // The sides are known to be non-negative before they are cast, and the product of two ints
    // fits 64 bits. The limit is applied before anything is allocated. A side that rounds down to
    // 0 passes.
    if (width < 0 || height < 0 || uint64_t(width) * uint64_t(height) > GetDecodePixelLimit())
        return false;
    return ResampleInto(*source, fx, fy, width, height);
}

bool CDib::ResampleToSize(const CDib* source, int width, int height) {
    if (source == nullptr || source == this || source->header_ == nullptr ||
        source->pixels_ == nullptr || source->IsCompressed() || width <= 0 || height <= 0)
        return false;
    const DibPoint size = source->GetDimensions();
    const double fx = double(size.x) / width;
    const double fy = double(size.y) / height;
    // Refuses a source whose width or height is zero or negative.
    if (!(fx > 0) || !(fy > 0))
        return false;
    // The size asked for, exactly: dividing the side by its factor again may round below.
    return ResampleInto(*source, fx, fy, width, height);
}

// Averages blocks of n x n source pixels, each giving one target pixel.
bool CDib::ShrinkByInteger(const CDib* source, int n) {
    if (source == nullptr || source == this || source->header_ == nullptr ||
        source->pixels_ == nullptr || source->IsCompressed() || n <= 0)
        return false;
    const DibPoint size = source->GetDimensions();
    // One block fewer than fits on each side: 640 with n = 4 gives 159, so the last whole block
    // and any remainder are left out.
    const int width = size.x / n - 1;
    const int height = size.y / n - 1;
    // At least three whole blocks are needed on each side; with n = 2 that is 6 pixels.
    if (width < 2 || height < 2)
        return false;
    if (!PrepareResampled(*source, width, height))
        return false;
    const int bits = header_->biBitCount;
    if (!IsPixelFormat(bits)) {
        ShowImageMessage(kMsgThumbnailFailed);
        return false;
    }
    const int channels = bits == 8 ? 1 : 3;
    const int mode = bits == 8 ? 0 : kModeBgr;
    // Widened before multiplying, since n * n can exceed an int: 50000 squared is 2.5e9.
    const int64_t area = int64_t{n} * n;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            int64_t sum[3] = {};
            for (int y = j * n; y < j * n + n; ++y) {
                for (int x = i * n; x < i * n + n; ++x) {
                    uint8_t p[3] = {};
                    source->GetPixel(p, x, y, mode);
                    for (int c = 0; c < channels; ++c)
                        sum[c] += p[c];
                }
            }
            uint8_t out[3];
            // The division drops the fraction: a 2 x 2 block summing to 47 gives 11. At 8 bits
            // only sum[0] was added to, so the other two bytes come out as 0.
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(std::clamp<int64_t>(sum[c] / area, 0, 255));
            SetPixel(out, i, j, mode);
        }
    }
    MakePalette();
    return true;
}

}  // namespace lensfit
