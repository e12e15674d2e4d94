/*
 * Takes the chosen sheet size to a printed chart. OnInitialUpdate turns the application's sheet
 * name into a scale and scroll size, loads the chart, moves its marks and asks for a redraw;
 * OnDraw paints the chart and starts the printing. LoadChart and OnDraw share m_nAutoPrint, which
 * lets one successful load post one print command. Points and polylines refer to their layer by
 * name, and the index found for it selects the layer's settings and its pen.
 */
#include "calib/sheet/seat_doc.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "calib/app/bundle_app.h"
#include "calib/project/bundle_doc.h"
#include "calib/project/project_texts.h"
#include "calib/project/sheet_setup.h"
#include "calib/sheet/path_parts.h"
#include "platform/ui/application.h"
#include "platform/ui/command.h"
#include "platform/ui/input.h"

namespace lensfit {

namespace {

// Both the closing document and the view's destructor call this; it only stores fixed values, so
// the second call does no harm.
void EndSheetMode() {
    if (CBundleApp* app = GetBundleApp()) {
        app->m_nSheetWindowOpen = 0;
        app->m_nAppMode = app_mode::kNone;
    }
}

}  // namespace

// ---- CSeatDoc ----

bool CSeatDoc::SelectSheetSize() {
    return CBundleDoc::SelectSheetSize();
}

bool CSeatDoc::OnNewDocument() {
    if (!Document::OnNewDocument())
        return false;
    // Asked only once the base class has its new document; the answer decides whether the creation
    // succeeds.
    return SelectSheetSize();
}

void CSeatDoc::OnCloseDocument() {
    EndSheetMode();
    Document::OnCloseDocument();
}

// ---- CSeatFrame ----

void CSeatFrame::PreCreateWindow() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen 1024 x 768 is assumed, which gives a frame of 1024 x 640.
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    setGeometry(0, 0, size.width(), size.height() * 5 / 6);
}

void CSeatFrame::ActivateFrame(Show show) {
    // Only the first activation places the frame; later ones leave it where the user has moved or
    // sized it.
    if (!placed_) {
        PreCreateWindow();
        placed_ = true;
    }
    MdiChildFrame::ActivateFrame(show);
}

// ---- CSeatView ----

CSeatView::CSeatView() {
    EnablePrintCommands();
    OnCommand(kIdSelectSheetSize, [this] { OnSelectSheetSize(); });
    OnUpdateCommand(kIdSelectSheetSize, &CSeatView::OnUpdateSelectSheetSize);
}

CSeatView::~CSeatView() {
    EndSheetMode();
}

std::string CSeatView::ChartPath() {
    const CBundleApp* app = GetBundleApp();
    const std::string folder = app && !app->m_programFolder.empty()
                                   ? app->m_programFolder
                                   : platform::Application::ProgramFolder();
    // "lensfit" serves as a file name for SplitPath to cut off. The folder must therefore end with
    // its separator: "/opt/app" would become "/opt/applensfit" and yield "/opt/".
    return SplitPath(folder + "lensfit", kPathFolder) + "2Dchart.dxf";
}

void CSeatView::OnInitialUpdate() {
    ScrollView::OnInitialUpdate();
    const CBundleApp* app = GetBundleApp();
    // An unknown size name is reported but does not stop the loading: m_dScale then holds the
    // fallback factor, and PlaceMarksOnSheet leaves the marks alone.
    if (!SheetScaleOf(app ? app->m_sheetSizeName : std::string(), m_dScale))
        project_text::Show(project_text::kUnknownSheet);
    const SheetExtent extent = SheetScrollSize(m_dScale);
    SetScrollSizes(platform::MM_LOMETRIC, platform::Size{extent.cx, extent.cy});
    // Loading with replace brings back the marks as drawn for A0, so the moves start from the A0
    // positions even when another size was shown before.
    if (LoadChart(ChartPath(), true))
        PlaceMarksOnSheet(app ? app->m_sheetSizeName : std::string());
    Invalidate();
}

void CSeatView::PlaceMarksOnSheet(const std::string& sheetName) {
    const SheetSize* a0 = FindSheetSize("A0");
    const SheetSize* sheet = FindSheetSize(sheetName);
    if (!a0 || !sheet)
        return;
    // The A0 chart reduced by the scale put the marks of the other sizes off their control
    // points (Letter's by 7.6 %): each size is printed from the points its calculation uses.
    const double radius = 0.4 * 1000.0 * std::min({a0->dx, a0->dy, a0->r, a0->q});
    // The radius is four tenths of the smallest of four A0 lengths, in millimetres. Being under
    // one half, it keeps circles round two points at least that far apart from meeting.
    m_chart.MoveMarks(MovesOntoSheet(MakeSheetControlPoints(*a0), a0->dy,
                                     MakeSheetControlPoints(*sheet), sheet->dy, m_dScale),
                      radius);
}

bool CSeatView::LoadChart(const std::string& path, bool replace) {
    platform::WaitCursor wait;
    // Armed before the reading and disarmed again on failure, so that a chart that could not be
    // read does not open the print dialog.
    m_nAutoPrint = 0;
    CDxfIO dxf;
    if (!dxf.Read(path)) {
        m_nAutoPrint = 1;
        project_text::Show(project_text::kDxfReadFailed);
        return false;
    }
    // The file was read into a local reader, so m_chart changes only after the whole file has been
    // accepted.
    m_chart.Merge(dxf, replace);
    return true;
}

bool CSeatView::SelectSheetSize() {
    return CBundleDoc::SelectSheetSize();
}

void CSeatView::OnUpdateSelectSheetSize(platform::CmdUI& ui) {
    ui.Enable(true);
}

void CSeatView::OnSelectSheetSize() {
    // The full initial update recomputes the scale and reloads the chart, so a new size also leads
    // to a new print command.
    if (SelectSheetSize())
        OnInitialUpdate();
}

platform::Point CSeatView::SheetToLogical(double x, double y) const {
    // The qualified name is needed: the member of the same name hides the free function that does
    // the mapping.
    const LogicalPoint p = lensfit::SheetToLogical(x, y, m_dScale);
    return platform::Point{p.x, p.y};
}

void CSeatView::DrawMarker(platform::DC& dc, int x, int y, platform::ColorRef colour,
                           unsigned size) {
    if (size < 2) {
        dc.SetPixel(x, y, colour);
        return;
    }
    // The square is sized in device pixels whatever the mapping, so it is laid out there.
    const platform::Point d = dc.LPtoDP(platform::Point{x, y});
    // With size 5 and a centre at 100 the square runs from 98 to 103. It is then converted back,
    // because Rectangle takes logical coordinates.
    const int s = int(size), left = d.x - s / 2, top = d.y - s / 2;
    dc.Rectangle(dc.DPtoLP(platform::Rect{left, top, left + s, top + s}));
}

namespace {

// Device pixels a point marker's half layer width stands for: the vertical resolution over
// 72, truncated.
int MarkerFactor(const platform::DC& dc) {
    // At 600 dpi the factor is 8, so a layer of width 2 gets markers of 8 pixels; at 96 dpi it is
    // 1 and the marker is a single pixel.
    return int(dc.GetDeviceCaps(platform::LOGPIXELSY) / 72.0);
}

}  // namespace

void CSeatView::DrawPoints(platform::DC& dc) {
    if (m_chart.points.empty())
        return;
    const int f = MarkerFactor(dc);
    for (const CXYZ& point : m_chart.points) {
        // A point whose layer is unknown or hidden is not drawn.
        const int i = FindLayer(point.layer);
        if (i < 0 || !m_chart.layers[size_t(i)].visible)
            continue;
        const CLayer& layer = m_chart.layers[size_t(i)];
        const platform::Point p = SheetToLogical(point.x, point.y);
        DrawMarker(dc, p.x, p.y, GetPaletteColor(layer.colour), unsigned(layer.width / 2 * f));
    }
}

void CSeatView::DrawPolylines(platform::DC& dc) {
    if (m_chart.polylines.empty())
        return;
    // One pen for each layer, in the order of the layers, hidden ones included, so that the index
    // from FindLayer fits both lists.
    std::vector<platform::Pen> pens;
    pens.reserve(m_chart.layers.size());
    for (const CLayer& layer : m_chart.layers)
        pens.emplace_back(CLayer::LineTypeCode(layer.lineType), layer.width,
                          GetPaletteColor(layer.colour));
    const int f = MarkerFactor(dc);
    for (const CPolyline& polyline : m_chart.polylines) {
        if (polyline.GetCount() == 0)
            continue;
        const int i = FindLayer(polyline.layer);
        if (i < 0 || !m_chart.layers[size_t(i)].visible)
            continue;
        const CLayer& layer = m_chart.layers[size_t(i)];
        const CVertex& first = polyline.vertices[0];
        const platform::Point start = SheetToLogical(first.x, first.y);
        // One vertex makes no line, so it is shown as a point marker.
        if (polyline.GetCount() == 1) {
            DrawMarker(dc, start.x, start.y, GetPaletteColor(layer.colour),
                       unsigned(layer.width / 2 * f));
            continue;
        }
        const platform::Pen old = dc.SelectObject(pens[size_t(i)]);
        dc.MoveTo(start.x, start.y);
        for (int k = 1; k < polyline.GetCount(); ++k) {
            const platform::Point p =
                SheetToLogical(polyline.vertices[size_t(k)].x, polyline.vertices[size_t(k)].y);
            dc.LineTo(p.x, p.y);
        }
        if (polyline.IsClosed())
            dc.LineTo(start.x, start.y);
        // The former pen goes back after each polyline, because the square of a later
        // single-vertex marker is drawn with whatever pen is selected.
        dc.SelectObject(old);
    }
}

void CSeatView::OnDraw(platform::DC& dc) {
    DrawPoints(dc);
    DrawPolylines(dc);
    if (m_nAutoPrint == 0) {
        // Reset before posting, so that the repaints that follow do not post the command again.
        m_nAutoPrint = 1;
        // Posted: the print dialog must not run inside this drawing.
        PostMessage(platform::msg::kCommand, platform::cmd::kFilePrint);
    }
}

bool CSeatView::OnPreparePrinting(platform::PrintInfo& info) {
    // The page limit has to be in the info before the base class prepares the printing with it.
    info.SetMaxPage(1);
    return ScrollView::OnPreparePrinting(info);
}

void CSeatView::OnBeginPrinting(platform::DC& dc, platform::PrintInfo& info) {
    ScrollView::OnBeginPrinting(dc, info);
}

void CSeatView::OnEndPrinting(platform::DC& dc, platform::PrintInfo& info) {
    Invalidate(true);
    ScrollView::OnEndPrinting(dc, info);
}

}  // namespace lensfit
