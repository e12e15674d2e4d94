/*
 * Turns the pixel counts of a picture into three curves on one plot. Fill copies the counts into
 * the member arrays, and PaintHistogram draws from those arrays and the three check states, so a
 * repaint needs no picture. A click on a check box goes through OnChannelChanged, which reads the
 * states before it asks for the repaint.
 */
#include "views/image/histogram_dlg.h"

#include <algorithm>
#include <cstdint>

#include "app/translate.h"
#include "image/raster/dib.h"
#include "platform/ui/device_context.h"

CHistgramDlg::CHistgramDlg(QWidget* parent) : Dialog(kIdd, parent) {
    for (int id : {kIdRed, kIdGreen, kIdBlue})
        OnClicked(id, [this] { OnChannelChanged(); });
}

bool CHistgramDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CHistgramDlg::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Check(dx, kIdBlue, m_bBlue);
    platform::DDX_Check(dx, kIdGreen, m_bGreen);
    platform::DDX_Check(dx, kIdRed, m_bRed);
}

void CHistgramDlg::OnChannelChanged() {
    // The members must take over the check boxes first, because painting looks at the members and
    // not at the controls.
    UpdateData(true);
    update();
}

void CHistgramDlg::Fill(const CDib& picture) {
    uint32_t red[256] = {}, green[256] = {}, blue[256] = {};
    picture.GetHistogram(red, green, blue);
    // Counts beyond an int saturate rather than wrap.
    const auto clip = [](uint32_t v) { return int(std::min<uint32_t>(v, 0x7FFFFFFF)); };
    for (int i = 0; i < 256; ++i) {
        m_histRed[size_t(i)] = clip(red[i]);
        m_histGreen[size_t(i)] = clip(green[i]);
        m_histBlue[size_t(i)] = clip(blue[i]);
    }
    // The arrays can be filled before the window exists; only the repaint needs it.
    if (IsCreated())
        update();
}

void CHistgramDlg::OnPaint(platform::DC& dc) {
    PaintHistogram(dc);
}

void CHistgramDlg::PaintHistogram(platform::DC& dc) const {
    using platform::Point;
    dc.SetMapMode(platform::MM_LOMETRIC);
    struct Channel {
        int shown;
        const std::array<int, 256>& counts;
        platform::ColorRef color;
    };
    const Channel channels[] = {{m_bRed, m_histRed, platform::Rgb(255, 0, 0)},
                                {m_bGreen, m_histGreen, platform::Rgb(0, 255, 0)},
                                {m_bBlue, m_histBlue, platform::Rgb(0, 0, 255)}};
    // One maximum serves all shown channels, so their heights stay comparable; hiding the tallest
    // channel rescales the others.
    int m = 0;
    for (const Channel& c : channels)
        if (c.shown)
            m = std::max(m, *std::max_element(c.counts.begin(), c.counts.end()));
    // With no channel shown or all counts zero, the curves are skipped, which also avoids a
    // division by zero; the frame still appears.
    if (m > 0) {
        for (const Channel& c : channels) {
            if (!c.shown)
                continue;
            const platform::Pen old =
                dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, c.color));
            std::vector<Point> line(256);
            // Value i lies at x = 50 + 2i, so 255 lands on 560. A count of 0 gives y = -300, the
            // frame's bottom, and the maximum gives 255 - 300 = -45, one unit under its top edge
            // at -44.
            for (int i = 0; i < 256; ++i)
                line[size_t(i)] = Point{50 + 2 * i, int(c.counts[size_t(i)] * 255.0 / m) - 300};
            dc.Polyline(line);
            dc.SelectObject(old);
        }
    }
    dc.SelectStockObject(platform::BLACK_PEN);
    dc.Polyline({{50, -300}, {562, -300}, {562, -44}, {50, -44}, {50, -300}});
    // Ticks stand at every 64th value on all four sides: k = 64 gives x = 178, but y = -236,
    // because the vertical scale has one unit per step instead of two.
    for (int k : {0, 64, 128, 192}) {
        const int x = 50 + 2 * k, y = -300 + k;
        dc.MoveTo(x, -300);
        dc.LineTo(x, -295);
        dc.MoveTo(x, -44);
        dc.LineTo(x, -49);
        dc.MoveTo(50, y);
        dc.LineTo(55, y);
        dc.MoveTo(562, y);
        dc.LineTo(557, y);
    }
    const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
    const unsigned oldAlign = dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    dc.TextOut(50, -300, "0");
    dc.SetTextAlign(platform::TA_RIGHT | platform::TA_TOP);
    dc.TextOut(562, -300, "255");
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
}
