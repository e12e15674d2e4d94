// The drawing operations of CDib and CDibList, declared in dib.h and dib_list.h: kept apart
// from sw_calib_image so that the image library itself never needs the UI toolkit.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "calib/image/dib.h"
#include "calib/image/dib_list.h"
#include "platform/ui/device_context.h"

namespace lensfit {

namespace {

constexpr platform::ColorRef kSelectedFrame = 0xFF0000;  // blue
constexpr platform::ColorRef kMarkedFrame = 0x0000FF;    // red
constexpr int kFrameWidth = 3;

int Scaled(int v, double scale) {
    return static_cast<int>(v * scale);
}

// The file name with its extension of a label that holds a path.
std::string FileNameOf(const std::string& label) {
    const size_t slash = label.find_last_of("/\\");
    return slash == std::string::npos ? label : label.substr(slash + 1);
}

void Frame(platform::DC& dc, const platform::Rect& r, platform::ColorRef colour) {
    const platform::Pen oldPen =
        dc.SelectObject(platform::Pen(platform::PS_SOLID, kFrameWidth, colour));
    const platform::Brush oldBrush = dc.SelectObject(platform::Brush::MakeHollow());
    dc.Rectangle(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

}  // namespace

bool CDib::Draw(platform::DC* dc, int x, int y, int w, int h) const {
    const DibPoint size = GetDimensions();
    if (dc == nullptr || header_ == nullptr || pixels_ == nullptr || size.x <= 0 || size.y <= 0)
        return false;
    const int bits = header_->biBitCount;
    if (bits != 8 && bits != 24)
        return false;
    // A short colour table must not be read past: missing entries show black.
    std::vector<uint8_t> palette;
    if (bits == 8) {
        palette.assign(256 * 4, 0);
        const int entries = std::clamp(colorCount_, 0, 256);
        if (colorTable_ != nullptr && entries > 0)
            std::memcpy(palette.data(), colorTable_, 4 * static_cast<size_t>(entries));
    }
    return dc->StretchDIBits(x, y, w, h, 0, 0, size.x, size.y, pixels_, *header_,
                             palette.empty() ? nullptr : palette.data(), platform::SRCCOPY) > 0;
}

void CDibList::Draw(platform::DC* dc, double scale) {
    if (dc == nullptr)
        return;
    // The label font: its points on the device, in the context's logical units.
    const int devicePixels =
        static_cast<int>(std::lround(fontSize_ * dc->GetDeviceCaps(platform::LOGPIXELSY) / 72.0));
    const int height = std::abs(dc->DPtoLP(platform::Size{0, devicePixels}).cy);
    SetLabelHeight(height);
    platform::Font font;
    font.face = "Arial";
    font.height = -height;
    const platform::Font oldFont = dc->SelectObject(font);
    const bool down = dc->GetMapMode() == platform::MM_TEXT;
    const unsigned oldAlign =
        dc->SetTextAlign(platform::TA_LEFT | (down ? platform::TA_TOP : platform::TA_BOTTOM));
    const int oldMode = dc->SetBkMode(platform::TRANSPARENT);
    for (int i = 0; i < GetCount(); ++i) {
        const DibRect r = GetTileRect(i);
        const platform::Rect d{Scaled(r.left, scale), Scaled(r.top, scale), Scaled(r.right, scale),
                               Scaled(r.bottom, scale)};
        tiles_[i].Draw(dc, d.left, down ? d.top : d.bottom, d.Width(),
                       down ? d.Height() : -d.Height());
        if (selected_[i] != 0)
            Frame(*dc, d, kSelectedFrame);
        if (marked_[i] != 0)
            Frame(*dc, d, kMarkedFrame);
        const int gap = Scaled(gap_, scale);
        // Under the tile, or above it where y grows upward.
        dc->TextOut(d.left, d.bottom + gap, FileNameOf(labels_[i]));
    }
    dc->SetBkMode(oldMode);
    dc->SetTextAlign(oldAlign);
    dc->SelectObject(oldFont);
}

}  // namespace lensfit
