// The drawing operations of CDib, declared in image/raster/dib.h. The device context
// draws 8-bit (with a 256-entry palette), 24-bit and 32-bit rows; 1-, 4- and 16-bit rows
// are widened to 8 or 24 bits on the way.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/raster/dib.h"
#include "platform/ui/device_context.h"

namespace {

constexpr int kColorOnColor = 3;

// Stored rows of an image in a form the device context draws, with a header describing
// a given number of them.
class DrawableRows {
public:
    explicit DrawableRows(const CDib& dib) {
        const BitmapInfoHeader* h = dib.GetHeader();
        if (h == nullptr || h->biCompression != 0 || h->biWidth <= 0 || h->biHeight <= 0)
            return;
        bits_ = h->biBitCount;
        switch (bits_) {
            case 1:
            case 4:
            case 8:
                outBits_ = 8;
                break;
            case 16:
            case 24:
                outBits_ = 24;
                break;
            case 32:
                outBits_ = 32;
                break;
            default:
                return;
        }
        if (outBits_ == 8) {
            // Indices beyond a short colour table must not read past it: they show black.
            palette_.assign(256 * 4, 0);
            const int entries = std::min(dib.GetColorEntries(), 256);
            if (dib.GetColorTable() != nullptr && entries > 0)
                std::memcpy(palette_.data(), dib.GetColorTable(), 4 * size_t(entries));
        }
        width_ = h->biWidth;
        inStride_ = DibRowStride(width_, bits_);
        outStride_ = DibRowStride(width_, outBits_);
    }

    bool ok() const { return outBits_ != 0; }
    const uint8_t* palette() const { return palette_.empty() ? nullptr : palette_.data(); }

    platform::BitmapInfoHeader Header(int rows) const {
        platform::BitmapInfoHeader h;
        h.biWidth = width_;
        h.biHeight = rows;
        h.biBitCount = static_cast<uint16_t>(outBits_);
        h.biSizeImage = static_cast<uint32_t>(outStride_ * rows);
        return h;
    }

    // The `rows` stored rows from `src` as drawable rows; valid until the next call.
    const uint8_t* Convert(const uint8_t* src, int rows) {
        if (bits_ == outBits_)
            return src;
        buffer_.assign(size_t(outStride_) * size_t(rows), 0);
        for (int r = 0; r < rows; ++r)
            WidenRow(src + size_t(inStride_) * size_t(r), buffer_.data() + size_t(outStride_) * r);
        return buffer_.data();
    }

private:
    void WidenRow(const uint8_t* in, uint8_t* out) const {
        for (int x = 0; x < width_; ++x) {
            if (bits_ == 1) {
                out[x] = (in[x / 8] >> (7 - x % 8)) & 1;
            } else if (bits_ == 4) {
                out[x] = (x % 2 == 0) ? in[x / 2] >> 4 : in[x / 2] & 0x0F;
            } else {  // 16 bits: 5-5-5, blue in the low bits
                const unsigned v = in[2 * x] | unsigned(in[2 * x + 1]) << 8;
                const auto widen = [](unsigned c) { return uint8_t(c << 3 | c >> 2); };
                out[3 * x] = widen(v & 31);
                out[3 * x + 1] = widen(v >> 5 & 31);
                out[3 * x + 2] = widen(v >> 10 & 31);
            }
        }
    }

    int bits_ = 0;
    int outBits_ = 0;
    int width_ = 0;
    int64_t inStride_ = 0;
    int64_t outStride_ = 0;
    std::vector<uint8_t> palette_;
    std::vector<uint8_t> buffer_;
};

bool YAxesOpposite(const platform::DC& dc) {
    return (dc.GetWindowExt().cy < 0) != (dc.GetViewportExt().cy < 0);
}

// Draws source rows (sy from the top, sh rows) one destination line at a time so that
// only one stored row is needed at once, which is what lets mapped images draw.
bool DrawRows(const CDib& dib, platform::DC& dc, int x, int y, int w, int h, int sx, int sy, int sw,
              int sh) {
    DrawableRows rows(dib);
    if (!rows.ok() || h <= 0)
        return false;
    const platform::BitmapInfoHeader line = rows.Header(1);
    const int64_t firstStored = int64_t(dib.Height()) - sy - sh;
    // With the y axes opposed (a y-up mapping) the rectangle runs from y down to y - h as
    // in Draw, and each line covers the unit below its coordinate.
    const bool upward = YAxesOpposite(dc);
    const int lineHeight = upward ? -1 : 1;
    int drawn = 0;
    for (int i = 0; i < h; ++i) {
        const int64_t stored = firstStored + int64_t(i) * sh / h;
        const uint8_t* src = dib.GetStoredRow(stored);
        if (src == nullptr) {
            if (dib.IsMapped())
                continue;
            return false;
        }
        const int ly = upward ? y - h + 1 + i : y + h - 1 - i;
        if (dc.StretchDIBits(x, ly, w, lineHeight, sx, 0, sw, 1, rows.Convert(src, 1), line,
                             rows.palette(), platform::SRCCOPY) == 0)
            return false;
        ++drawn;
    }
    return drawn > 0;
}

}  // namespace

int CDib::UsePalette(platform::DC* dc, bool /*background*/) const {
    // The contexts draw in true colour from the colour table itself, so selecting the
    // palette realises all of its entries.
    if (dc == nullptr || !HasPalette())
        return 0;
    return static_cast<int>(GetPalette().size());
}

bool CDib::Draw(platform::DC* dc, int x, int y, int w, int h) const {
    if (dc == nullptr || header_ == nullptr || IsMapped() || pixels_ == nullptr || IsEmpty())
        return false;
    DrawableRows rows(*this);
    if (!rows.ok())
        return false;
    UsePalette(dc, true);
    dc->SetStretchBltMode(kColorOnColor);
    const int height = Height();
    const int destHeight = dc->GetMapMode() == platform::MM_TEXT ? h : -h;
    return dc->StretchDIBits(x, y, w, destHeight, 0, 0, Width(), height,
                             rows.Convert(pixels_, height), rows.Header(height), rows.palette(),
                             platform::SRCCOPY) > 0;
}

bool CDib::DrawStretchedRows(platform::DC* dc, int x, int y, int w, int h) const {
    return DrawPart(dc, x, y, w, h, 0, 0, 0, 0);
}

bool CDib::DrawPart(platform::DC* dc, int x, int y, int w, int h, int sx, int sy, int sw,
                    int sh) const {
    if (dc == nullptr || IsEmpty())
        return false;
    const int width = Width(), height = Height();
    if (sw == 0 || sh == 0) {
        sx = 0;
        sy = 0;
        sw = width;
        sh = height;
    }
    if (sx < 0 || sy < 0 || sx >= width || sy >= height || sw < 0 || sh < 0 || sw > width - sx ||
        sh > height - sy)
        return false;
    UsePalette(dc, true);
    dc->SetStretchBltMode(kColorOnColor);
    return DrawRows(*this, *dc, x, y, w, h, sx, sy, sw, sh);
}

platform::Bitmap CDib::CreateBitmap(const platform::DC* /*dc*/) const {
    if (IsMapped() || pixels_ == nullptr || IsEmpty())
        return {};
    DrawableRows rows(*this);
    if (!rows.ok())
        return {};
    const int height = Height();
    return platform::Bitmap(
        platform::DibToImage(rows.Header(height), rows.Convert(pixels_, height), rows.palette()));
}
