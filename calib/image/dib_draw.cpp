// The drawing operations of CDib and CDibList, declared in dib.h and dib_list.h: kept apart
// from sw_calib_image so that the image library itself never needs the UI toolkit.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "calib/image/dib.h"
#include "calib/image/dib_list.h"
#include "platform/ui/device_context.h"

namespace lensfit {

namespace {

// Every drawing call follows one path: the context, header, pixels and size are checked, the
// source rectangle is settled where a part is asked for, and run-length data is decoded into plain
// rows. A 256-entry palette is then built for 8-bit images, and the rows go to the context's
// StretchDIBits in one call or one row at a time. The tile list draws its tiles through the same
// operations and adds frames and a file name below each. Decoded rows belong to a local object, so
// they last only as long as the call that made them.
constexpr platform::ColorRef kSelectedFrame = 0xFF0000;  // blue
constexpr platform::ColorRef kMarkedFrame = 0x0000FF;    // red
constexpr int kFrameWidth = 3;

// Truncates toward zero, so 101 at scale 0.5 gives 50. Edges are scaled rather than widths, so two
// tiles that share an edge still share it afterwards.
int Scaled(int v, double scale) {
    return static_cast<int>(v * scale);
}

// The file name with its extension of a label that holds a path.
std::string FileNameOf(const std::string& label) {
    // Both separators count, whichever comes last. A label without one is returned whole, and one
    // that ends in a separator gives an empty name.
    const size_t slash = label.find_last_of("/\\");
    return slash == std::string::npos ? label : label.substr(slash + 1);
}

constexpr int kColourOnColour = 3;

// The 256-entry colour table the context draws an 8-bit image from; empty for 24 bits. A
// short colour table must not be read past: missing entries show black.
std::vector<uint8_t> DrawingPalette(const BitmapInfoHeader& header, const RgbQuad* table,
                                    int colours) {
    std::vector<uint8_t> palette;
    if (header.biBitCount == 8) {
        palette.assign(256 * 4, 0);
        // Keeps the copy inside the 1024-byte palette: a count of 300 copies 256 entries, a
        // negative one none, and 16 copies 64 bytes.
        const int entries = std::clamp(colours, 0, 256);
        if (table != nullptr && entries > 0)
            std::memcpy(palette.data(), table, 4 * static_cast<size_t>(entries));
    }
    return palette;
}

// The positive sides matter to the callers: ResolveSource and the row loop take them as given.
bool Drawable(const platform::DC* dc, const BitmapInfoHeader* header, const uint8_t* pixels,
              DibPoint size) {
    return dc != nullptr && header != nullptr && pixels != nullptr && size.x > 0 && size.y > 0 &&
           (header->biBitCount == 8 || header->biBitCount == 24);
}

// The rows a context draws from: the image's own, or its run-length data decoded into
// plain rows (as the device would decode them), so an encoded image is never drawn as if
// its stream were rows.
class DrawnRows {
public:
    DrawnRows(const BitmapInfoHeader* header, const uint8_t* pixels, int64_t imageSize)
        : header_(header), bits_(pixels) {
        // Plain rows pass straight through without a copy.
        if (header == nullptr || pixels == nullptr || header->biCompression == kBiRgb)
            return;
        const uint32_t own = header->biBitCount == 8 ? kBiRle8 : kBiRle4;
        const int64_t rows = CDib::RowsSizeFor(*header);
        // Cleared before the checks, so every early return below leaves bits() null, which the
        // callers test before drawing. It is set again only after a complete decode.
        bits_ = nullptr;
        if (header->biCompression != own || (header->biBitCount != 4 && header->biBitCount != 8) ||
            rows <= 0 || rows == INT64_MAX || imageSize <= 0)
            return;
        // Short memory becomes null bits, so a drawing operation returns false instead of
        // throwing.
        try {
            decoded_.resize(size_t(rows));
        } catch (const std::bad_alloc&) {
            return;
        }
        if (!DecodeRle(pixels, size_t(imageSize), header->biWidth, header->biHeight,
                       header->biBitCount, decoded_.data()))
            return;
        plain_ = *header;
        // The copied header must describe the decoded rows: still marked as run-length, they would
        // be read as a stream. The encoded size no longer applies, and 0 is allowed for
        // uncompressed rows.
        plain_.biCompression = kBiRgb;
        plain_.biSizeImage = 0;
        header_ = &plain_;
        bits_ = decoded_.data();
    }
    const BitmapInfoHeader* header() const { return header_; }
    const uint8_t* bits() const { return bits_; }

private:
    // After a decode both pointers refer to this object's own plain_ and decoded_, so it must
    // outlive the drawing call and must not be copied.
    const BitmapInfoHeader* header_;
    const uint8_t* bits_;
    BitmapInfoHeader plain_;
    std::vector<uint8_t> decoded_;
};

// The source rectangle of a part drawing: (xs, ys) must lie in the image, and a width or
// height of 0 takes the whole image; otherwise the rectangle must lie within it.
bool ResolveSource(DibPoint size, int& xs, int& ys, int& ws, int& hs) {
    // Checked even when the whole image is asked for: a start outside the image is refused
    // although it would be reset to 0.
    if (xs < 0 || ys < 0 || xs >= size.x || ys >= size.y)
        return false;
    // One zero is enough: ws 0 with hs 10 still selects the whole image and drops xs and ys.
    if (ws == 0 || hs == 0) {
        xs = ys = 0;
        ws = size.x;
        hs = size.y;
        return true;
    }
    // In an image 100 wide, xs 90 with ws 10 fits, and ws 11 is refused.
    return ws > 0 && hs > 0 && xs + ws <= size.x && ys + hs <= size.y;
}

}  // namespace

int StretchDibByRows(platform::DC* dc, int xd, int yd, int wd, int hd, int xs, int ys, int ws,
                     int rows, const uint8_t* bits, const BitmapInfoHeader* header,
                     const uint8_t* palette) {
    if (dc == nullptr || bits == nullptr || header == nullptr || rows <= 0)
        return 0;
    // With hd 100 and 3 rows a band is 33.33 high and is drawn 34 high. Rounding away from zero,
    // for negative heights too, makes neighbouring bands overlap rather than leave gaps.
    const double band = static_cast<double>(hd) / rows;
    const int drawnBand = static_cast<int>(band < 0 ? std::floor(band) : std::ceil(band));
    // Rows are padded to four bytes: 5 pixels of 24 bits need 15 bytes and take 16.
    const int64_t stride = (int64_t{header->biBitCount} * header->biWidth + 31) / 32 * 4;
    // A one-row header of its own: the caller's stays as it was.
    BitmapInfoHeader row = *header;
    row.biSizeImage = static_cast<uint32_t>(stride);
    row.biHeight = 1;
    // The pointer selects the row, which is why the calls below pass a source y of 0 with the
    // one-row header.
    const uint8_t* source = ys >= 1 ? bits + stride * ys : bits;
    int drawn = 0;
    for (int r = 0; r < rows; ++r, source += stride) {
        // The lowest stored row goes to the far end of the destination: 3 rows in a height of 100
        // start at 66, 33 and 0.
        const int t = static_cast<int>(band * (rows - r - 1));
        if (dc->StretchDIBits(xd, yd + t, wd, drawnBand, xs, 0, ws, 1, source, row, palette,
                              platform::SRCCOPY) == 0)
            break;
        ++drawn;
    }
    return drawn;
}

bool CDib::Draw(platform::DC* dc, int x, int y, int w, int h) const {
    // The zero width and height make ResolveSource take the whole image.
    return DrawPart(dc, x, y, w, h, 0, 0, 0, 0);
}

bool CDib::DrawPart(platform::DC* dc, int xd, int yd, int wd, int hd, int xs, int ys, int ws,
                    int hs) const {
    const DibPoint size = GetDimensions();
    if (!Drawable(dc, header_, pixels_, size) || !ResolveSource(size, xs, ys, ws, hs))
        return false;
    const DrawnRows rows(header_, pixels_, imageSize_);
    if (rows.bits() == nullptr)
        return false;
    // Built from the image's own header, as decoding leaves the bit count unchanged.
    const std::vector<uint8_t> palette = DrawingPalette(*header_, colorTable_, colorCount_);
    dc->SetStretchBltMode(kColourOnColour);
    const int height = dc->GetMapMode() == platform::MM_TEXT ? hd : -hd;
    return dc->StretchDIBits(xd, yd, wd, height, xs, ys, ws, hs, rows.bits(), *rows.header(),
                             palette.empty() ? nullptr : palette.data(), platform::SRCCOPY) > 0;
}

bool CDib::DrawStretchedRows(platform::DC* dc, int x, int y, int w, int h) const {
    const DibPoint size = GetDimensions();
    if (!Drawable(dc, header_, pixels_, size))
        return false;
    const DrawnRows rows(header_, pixels_, imageSize_);
    if (rows.bits() == nullptr)
        return false;
    const std::vector<uint8_t> palette = DrawingPalette(*header_, colorTable_, colorCount_);
    dc->SetStretchBltMode(kColourOnColour);
    // The row loop stops at its first failure, so any smaller count means an incomplete picture.
    return StretchDibByRows(dc, x, y, w, h, 0, 0, size.x, size.y, rows.bits(), rows.header(),
                            palette.empty() ? nullptr : palette.data()) == size.y;
}

bool CDib::DrawPartByRows(platform::DC* dc, int xd, int yd, int wd, int hd, int xs, int ys, int ws,
                          int hs) const {
    const DibPoint size = GetDimensions();
    if (!Drawable(dc, header_, pixels_, size) || !ResolveSource(size, xs, ys, ws, hs))
        return false;
    const DrawnRows rows(header_, pixels_, imageSize_);
    if (rows.bits() == nullptr)
        return false;
    const std::vector<uint8_t> palette = DrawingPalette(*header_, colorTable_, colorCount_);
    dc->SetStretchBltMode(kColourOnColour);
    // The number of rows drawn is not passed on; the result tells only that the checks and any
    // decoding succeeded.
    StretchDibByRows(dc, xd, yd, wd, hd, xs, ys, ws, hs, rows.bits(), rows.header(),
                     palette.empty() ? nullptr : palette.data());
    return true;
}

int CDib::UsePalette(platform::DC* dc, bool /*forceBackground*/) const {
    return dc != nullptr ? static_cast<int>(palette_.size()) : 0;
}

bool CDib::UseSystemPalette(platform::DC* /*dc*/) {
    return false;
}

platform::Bitmap CDib::CreateBitmap(platform::DC* dc) const {
    const DibPoint size = GetDimensions();
    if (imageSize_ <= 0 || !Drawable(dc, header_, pixels_, size))
        return {};
    const DrawnRows rows(header_, pixels_, imageSize_);
    if (rows.bits() == nullptr)
        return {};
    const std::vector<uint8_t> palette = DrawingPalette(*header_, colorTable_, colorCount_);
    return platform::Bitmap(platform::DibToImage(*rows.header(), rows.bits(),
                                                 palette.empty() ? nullptr : palette.data()));
}

bool CDib::CreateSection(platform::DC* /*dc*/) {
    if (header_ == nullptr || pixels_ != nullptr || imageSize_ <= 0)
        return false;
    // The trailing parentheses zero the block. On short memory the pointer stays null and the
    // ownership fields keep their values.
    pixels_ = new (std::nothrow) uint8_t[static_cast<size_t>(imageSize_)]();
    if (pixels_ == nullptr)
        return false;
    pixelKind_ = kPixelsHeap;
    section_ = true;
    return true;
}

int CDibList::PointsToLogical(platform::DC* dc, int points) {
    if (dc == nullptr)
        return 0;
    // Multiplying before dividing keeps precision: 10 points at 96 pixels per inch give 960 / 72 =
    // 13 pixels.
    const int device = dc->GetDeviceCaps(platform::LOGPIXELSY) * points / 72;
    // The converted height can be negative where y grows upward; only its size is wanted.
    return std::abs(dc->DPtoLP(platform::Size{0, device}).cy);
}

int CDibList::SetLabelFont(platform::DC* dc) {
    return SetLabelHeight(PointsToLogical(dc, fontSize_));
}

void CDibList::Draw(platform::DC* dc, double scale) {
    if (dc == nullptr)
        return;
    scale_ = scale;
    // Keeps the pen the context came with; the pens selected in the loop are not saved, and this
    // one is put back at the end.
    const platform::Pen firstPen =
        dc->SelectObject(platform::Pen(platform::PS_SOLID, kFrameWidth, kSelectedFrame));
    // A hollow brush lets Rectangle draw only the outline, so the frames do not cover the tile's
    // picture.
    const platform::Brush oldBrush = dc->SelectObject(platform::Brush::MakeHollow());
    // The conversion depends on this context's resolution and mapping, so it is done on each draw,
    // before labelHeight_ is read.
    SetLabelFont(dc);
    platform::Font font;
    font.face = "Arial";
    font.height = -labelHeight_;
    font.weight = 400;
    const platform::Font oldFont = dc->SelectObject(font);
    const int oldMode = dc->SetBkMode(platform::TRANSPARENT);
    mapMode_ = dc->GetMapMode();
    for (int i = 0; i < GetCount(); ++i) {
        const DibRect r = GetTileRect(i);
        const platform::Rect d{Scaled(r.left, scale), Scaled(r.top, scale), Scaled(r.right, scale),
                               Scaled(r.bottom, scale)};
        // The result is ignored: a tile that cannot be drawn still gets its frames and label.
        tiles_[i].Draw(dc, d.left, d.top, d.Width(), d.Height());
        // Selected again for each tile, because the previous one left the marked pen in place.
        dc->SelectObject(platform::Pen(platform::PS_SOLID, kFrameWidth, kSelectedFrame));
        if (selected_[i] != 0)
            dc->Rectangle(d);
        // Drawn second on the same rectangle, so a tile both selected and marked shows the marked
        // colour.
        dc->SelectObject(platform::Pen(platform::PS_SOLID, kFrameWidth, kMarkedFrame));
        if (marked_[i] != 0)
            dc->Rectangle(d);
        // The gap and label height are not multiplied by the scale. A tile from 10 to 110 with its
        // bottom at 80, gap 4 and label height 12 gets a band from 14 to 106 and from 81 to 94.
        const platform::Rect band{d.left + gap_, d.bottom + 1, d.right - gap_,
                                  d.bottom + labelHeight_ + 2};
        // The opaque flag fills the band even though the text mode is transparent, and clipping
        // keeps a long name inside it.
        dc->ExtTextOut(band.left, band.top, platform::ETO_CLIPPED | platform::ETO_OPAQUE, &band,
                       FileNameOf(labels_[i]));
    }
    dc->SetBkMode(oldMode);
    dc->SelectObject(oldFont);
    dc->SelectObject(oldBrush);
    dc->SelectObject(firstPen);
}

}  // namespace lensfit
