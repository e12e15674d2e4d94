// Printing the map at its current scale: the drawing (or the print area) tiled over pages
// in row order, with the title and the scale line under the drawing.
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cstdlib>

#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/frame.h"
#include "platform/ui/printing.h"
#include "views/gdi3d/map_view.h"

namespace {

// Indices into the settings' font table.

// The device units of a logical MM_LOMETRIC point on a device of `dpi`.
platform::Point LometricToDevice(platform::Point p, int dpi) {
    // MM_LOMETRIC counts tenths of a millimetre with y upwards. At 254 dpi, (100, 100) is 10 mm
    // each way and becomes (100, -100).
    platform::DC dc(nullptr, dpi);
    dc.SetMapMode(platform::MM_LOMETRIC);
    return dc.LPtoDP(p);
}

int DefaultPrinterDpi() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // 0 stands for no default printer; OnPreparePrinting turns it into a message and stops.
    if (info.isNull())
        return 0;
    QPrinter printer(info, QPrinter::HighResolution);
    return printer.resolution();
}

}  // namespace

bool GetPrinterPaperSize(platform::Size& size) {
    if (QPrinterInfo::defaultPrinter().isNull())
        return false;
    size = platform::DefaultPaperSizeMm();
    return true;
}

bool C3DView::HasPrintArea() const {
    // Fewer than three vertices enclose no area.
    return m_toolPolyline.GetCount() >= 3;
}

// The size, in view units, of what gets printed: the print area's bounding box if one is active,
// otherwise the whole layout. A failed layout gives 0 by 0.
platform::Size C3DView::PrintDrawingSize() {
    if (!IsPrintAreaActive()) {
        // The layout works on local copies, so measuring for print does not disturb the view's own
        // zoom and origin.
        double zoom = m_dZoom;
        platform::Point origin;
        platform::Size size;
        if (!ComputeLayout(zoom, origin, size, true, false))
            return platform::Size{0, 0};
        return size;
    }
    double x0, x1, y0, y1, z0, z1;
    m_toolPolyline.GetExtent(x0, x1, y0, y1, z0, z1);
    const platform::Point a = ModelToView(x0, y0), b = ModelToView(x1, y1);
    return platform::Size{std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// Works out the page count and refuses the job when the last page would lie too far out.
// m_bPrinting is set only on the way to true; OnEndPrinting clears it again.
bool C3DView::OnPreparePrinting(platform::PrintInfo& info) {
    info.draw_rect = platform::Rect{};
    platform::Size paper;
    if (GetDocument() && GetPrinterPaperSize(paper)) {
        const platform::Size drawing = PrintDrawingSize();
        // Millimetres to tenths: A4, 210 by 297, gives 2100 by 2970.
        const int w = paper.cx * 10, h = paper.cy * 10;
        if (w >= 1 && w <= 32766 && h >= 1 && h <= 32766) {
            const CMapPageTiling pages = TileMapPages(drawing.cx, drawing.cy, w, h);
            info.SetMaxPage(pages.Count());
            const int dpi = DefaultPrinterDpi();
            if (dpi <= 0) {
                platform::ShowMessage(LoadText(kIdsNoPrinterInfo));
                return false;
            }
            // The last page has the largest offset, so testing it covers the others. For 3 columns
            // and 2 rows of A4 it is (-4200, 2970), which at 600 dpi is about 9900 device units
            // across.
            const platform::Point last =
                LometricToDevice(platform::Point{-(pages.nx - 1) * w, (pages.ny - 1) * h}, dpi);
            if (std::abs(last.x) >= 32767 || std::abs(last.y) >= 32767) {
                platform::ShowMessage(LoadText(kIdsMagnificationTooLarge));
                return false;
            }
        }
    }
    info.num_preview_pages = 1;
    m_bPrinting = 1;
    return true;
}

void C3DView::PreparePrintPage(platform::DC& dc, platform::PrintInfo& info) {
    // Pages are counted from 1, tiles from 0.
    const int p = info.current_page - 1;
    platform::Size drawing;
    if (IsPrintAreaActive()) {
        drawing = PrintDrawingSize();
        double x0, x1, y0, y1, z0, z1;
        m_toolPolyline.GetExtent(x0, x1, y0, y1, z0, z1);
        // The origin becomes the area's upper left corner, smallest x and largest y, so that the
        // first page starts there.
        m_nOriginX = int(m_dScale * x0);
        m_nOriginY = int(m_dScale * y1);
    } else {
        drawing = PrintDrawingSize();
    }
    // The printable page in logical units.
    platform::Rect page = dc.DPtoLP(info.draw_rect);
    // Height can come out negative after the conversion when y points upwards, and the range test
    // below would then fail.
    page.Normalize();
    const int w = page.Width(), h = page.Height();
    if (w < 1 || w > 32767 || h < 1 || h > 32767)
        return;
    const CMapPageTiling pages = TileMapPages(drawing.cx, drawing.cy, w, h);
    const platform::Point last =
        dc.LPtoDP(platform::Point{-(pages.nx - 1) * w, (pages.ny - 1) * h});
    // The mapping may already carry an offset, so positions are taken relative to where (0, 0)
    // lands.
    const platform::Point zero = dc.LPtoDP(platform::Point{0, 0});
    if (std::abs(last.x - zero.x) >= 32767 || std::abs(last.y - zero.y) >= 32767) {
        info.continue_printing = false;
        return;
    }
    // With 6 tiles, pages 1 to 6 give p = 0 to 5 and go on; page 7 gives 6 and ends the run.
    info.continue_printing = p < pages.Count();
    // Shifts the drawing so that this page's tile falls on the paper: column 1, row 1 with a page
    // of 1900 by 2770 gives (-1900, 2770), one page left and one up.
    const platform::Point origin =
        dc.LPtoDP(platform::Point{-pages.Column(p) * w, pages.Row(p) * h});
    dc.SetViewportOrg(origin.x - zero.x, origin.y - zero.y);
}

void C3DView::OnEndPrinting(platform::DC& dc, platform::PrintInfo& info) {
    m_bPrinting = 0;
    // The bitmap is drawn again for the screen once the printing flag is off.
    m_bRedrawBitmap = 1;
    Invalidate(true);
    platform::ScrollView::OnEndPrinting(dc, info);
}

namespace {

// The drawing's rectangle under which the title and scale go, and the label band a.
struct PrintFrame {
    CXYZ min, max;
    // Stays 0 unless the axis grid is the frame, as only the grid has labels to clear.
    int a = 0;
};

PrintFrame FrameOfDrawing(C3DView& view) {
    PrintFrame f;
    CMensuraDoc* doc = view.GetDocument();
    // The print area comes first, but only while printing; then the grid if shown; then the extent
    // of the drawing.
    if (view.m_bPrinting && view.IsPrintAreaActive()) {
        double x0, x1, y0, y1, z0, z1;
        view.m_toolPolyline.GetExtent(x0, x1, y0, y1, z0, z1);
        f.min = CXYZ(x0, y0, z0);
        f.max = CXYZ(x1, y1, z1);
    } else if (doc && doc->m_showGrid) {
        view.m_axisGrid.GetExtent(f.min, f.max);
        // Labels are measured on a separate screen-resolution context in tenths of a millimetre,
        // so the band does not depend on the device being drawn to.
        platform::DC client(nullptr, platform::kScreenDpi);
        client.SetMapMode(platform::MM_LOMETRIC);
        platform::Size label;
        view.m_axisGrid.MeasureLabels(label, client,
                                      view.SettingsFont(client, C3DView::kFontGridText));
        f.a = label.cy + view.m_axisGrid.m_nLabelGap;
    } else {
        f.min = view.m_extMin;
        f.max = view.m_extMax;
    }
    return f;
}

}  // namespace

void C3DView::DrawPrintTitle(platform::DC& dc) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || doc->m_printTitle.empty())
        return;
    const PrintFrame f = FrameOfDrawing(*this);
    // Only its height is used, to leave room for the scale line above the title.
    const platform::Font scale = SettingsFont(dc, kFontPrintScale);
    const platform::Point bottom = ModelToView(f.min.x, f.min.y);
    const platform::Font oldFont = dc.SelectObject(SettingsFont(dc, kFontPrintTitle));
    const platform::ColorRef oldText = dc.SetTextColor(FontColor(kFontPrintTitle));
    const unsigned oldAlign = dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    // Subtracting moves down. With the bottom at -2000, a band of 30 and a scale font of 40, the
    // scale line starts at -2030 and the title at -2070.
    dc.TextOut(0, bottom.y - std::abs(scale.height) - f.a, doc->m_printTitle);
    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldText);
    dc.SelectObject(oldFont);
}

void C3DView::DrawPrintScale(platform::DC& dc) {
    if (!GetDocument())
        return;
    const PrintFrame f = FrameOfDrawing(*this);
    const platform::Point corner = ModelToView(f.max.x, f.min.y);
    // The number shown is the inverse of the zoom: 0.001 gives 1000. A zoom of 0 gives an empty
    // text instead of a division by zero.
    const std::string text = m_dZoom > 0.0
                                 ? platform::FillNumbers(LoadText(kIdsPrintScale), {1.0 / m_dZoom})
                                 : std::string();
    const platform::Font oldFont = dc.SelectObject(SettingsFont(dc, kFontPrintScale));
    const platform::ColorRef oldText = dc.SetTextColor(FontColor(kFontPrintScale));
    const unsigned oldAlign = dc.SetTextAlign(platform::TA_RIGHT | platform::TA_TOP);
    // Right-aligned, so the text ends at the drawing's right edge whatever its length.
    dc.TextOut(corner.x, corner.y - f.a, text);
    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldText);
    dc.SelectObject(oldFont);
}

// ---- commands

namespace {

// Ending the current tool before printing must not lose the print area.
void EndToolKeepingPrintArea(C3DView& view) {
    // Copied by value before EndCurrentTool, and put back after it.
    const CPolyline area = view.m_toolPolyline;
    const int whole = view.m_bWholeDrawing;
    view.GetDocument()->EndCurrentTool();
    view.Invalidate(true);
    view.m_toolPolyline = area;
    view.m_bWholeDrawing = whole;
}

}  // namespace

void C3DView::OnFilePrintCmd() {
    if (!GetDocument()) {
        // Each way out of this command passes through EndPrintRun, including the one without a
        // document.
        EndPrintRun();
        return;
    }
    EndToolKeepingPrintArea(*this);
    platform::PrintWithDialog(*this, this);
    EndPrintRun();
}

void C3DView::OnPrintWithSetup() {
    if (!GetDocument()) {
        EndPrintRun();
        return;
    }
    EndToolKeepingPrintArea(*this);
    // On success OnFilePrintCmd ends the run itself, so EndPrintRun is called here only when the
    // choice is cancelled.
    if (ChoosePrintArea())
        OnFilePrintCmd();
    else
        EndPrintRun();
}

// After a successful start the run is not ended here; OnEndPrintPreview does that and brings the
// model frames back. A cancelled choice has to do both itself.
void C3DView::OnFilePrintPreviewCmd() {
    if (!GetDocument()) {
        EndPrintRun();
        return;
    }
    EndToolKeepingPrintArea(*this);
    HideModelFrames(1, 0);
    if (!ChoosePrintArea()) {
        EndPrintRun();
        HideModelFrames(0, 1);
        return;
    }
    if (platform::MdiChildFrame* frame = GetParentFrame())
        frame->ActivateFrame();
    HideModelFrames(1, 1);
    platform::PrintPreview(*this, this);
}

void C3DView::OnEndPrintPreview() {
    platform::ScrollView::OnEndPrintPreview();
    EndPrintRun();
    HideModelFrames(0, 1);
}

void C3DView::PrepareForModelViewPrint(const CPolyline* area, bool created) {
    RecomputeLayout();
    DisableFrameControls();
    SendMessage(kMsgCopyAngles);
    // The same limit as in HasPrintArea: an outline of two points or fewer is ignored.
    if (area && area->GetCount() > 2)
        SetPrintArea(*area);
    // Set only for a view created for this print; an existing view stays open.
    if (created)
        m_bCloseAfterPrint = 1;
    m_bHideModelFrames = 1;
}
