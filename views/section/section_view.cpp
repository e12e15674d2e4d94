/*
 * Shows a vertical section of the model between points A and B, with separate horizontal and
 * vertical scales, and runs the dialog that measures, registers and saves it. Before painting or
 * printing, OnPrepareDC copies the section from the document, rebuilds the grid and works out the
 * layout; OnDraw relies on the members left by that step. Fitting to the window is just noted in
 * m_fitPending and done at the next screen paint. View and dialog meet in the document: the view
 * enters itself as m_sectionView, the dialog reaches it from there, and the entry must be
 * withdrawn before the view is gone.
 */
#include "views/section/section_view.h"

#include <QMdiSubWindow>
#include <QTimer>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "app/settings.h"
#include "dialogs/option_dlgs.h"
#include "dialogs/view_setup_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/command.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/printing.h"
#include "views/gdi3d/map_view.h"

namespace {

// Indices into the settings' font and colour tables.
constexpr int kFontGridText = 0, kFontPointName = 1;

constexpr unsigned kIdsScaleRange = 10206;  // "Please input the numbers from ..."
constexpr unsigned kIdsTooLarge = 10001;    // "Magnification is too large."
constexpr unsigned kIdsHorzScale = 15018, kIdsVertScale = 15019;
constexpr platform::StringEntry kSectionScaleTexts[] = {
    {kIdsScaleRange, "Please input the numbers from 0.000001 to 1000000."},
    {kIdsTooLarge, "Magnification is too large."},
    {kIdsHorzScale, "HORZ SCALE 1/%g"},
    {kIdsVertScale, "VERT SCALE 1/%g"},
};

// The main frame while `view` is the active view of its active child, else null.
platform::MdiFrame* SectionFrameShowing(const platform::View* view) {
    auto* app = platform::Application::Get();
    platform::MdiFrame* frame = app ? app->main_window() : nullptr;
    platform::MdiChildFrame* child = frame ? frame->MDIGetActive() : nullptr;
    // The main frame's panes are shared by all child windows. Without these tests a section view
    // repainted in the background would overwrite the scales shown for the window in front.
    if (!child || child != view->GetParentFrame() || child->GetActiveView() != view)
        return nullptr;
    return frame;
}
constexpr int kColorCrossSection = 4, kColorGridLines = 5;

const AppSettings* Settings() {
    // May be null; the helpers below then fall back to fixed values.
    return C3DView::GetHost().Settings();
}

platform::Font FontOf(const platform::DC& dc, int index) {
    LogFont stored;
    if (const AppSettings* s = Settings())
        stored = s->fonts[static_cast<size_t>(index)];
    else
        stored.lfFaceName = "Arial";
    platform::Font f = platform::Font::FromRecord(stored);
    // The stored height is in points and is converted to the logical units of this device context.
    // A font made for the screen therefore cannot be reused for the printer.
    f.height = -C3DView::PointsToLogical(dc, stored.lfHeight);
    return f;
}

platform::ColorRef FontColorOf(int index) {
    const AppSettings* s = Settings();
    return s ? s->fontColors[static_cast<size_t>(index)] : 0x000000;
}

platform::ColorRef ColorOf(int index, platform::ColorRef fallback) {
    const AppSettings* s = Settings();
    return s ? s->colors[static_cast<size_t>(index)] : fallback;
}

// Joins the extents of all polylines that have one. If none has, it returns false and leaves the
// six results untouched, so callers that ignore the return value must set them beforehand.
bool Extent(const std::vector<CPolyline>& polylines, double& xmin, double& xmax, double& ymin,
            double& ymax, double& zmin, double& zmax) {
    bool any = false;
    for (const CPolyline& p : polylines) {
        double x0, x1, y0, y1, z0, z1;
        if (!p.GetExtent(x0, x1, y0, y1, z0, z1))
            continue;
        // The first extent found is taken as it is, so no artificial start values are needed that
        // could end up in the result.
        if (!any) {
            xmin = x0, xmax = x1, ymin = y0, ymax = y1, zmin = z0, zmax = z1;
            any = true;
        } else {
            xmin = std::min(xmin, x0), xmax = std::max(xmax, x1);
            ymin = std::min(ymin, y0), ymax = std::max(ymax, y1);
            zmin = std::min(zmin, z0), zmax = std::max(zmax, z1);
        }
    }
    return any;
}

}  // namespace

CSectionView::CSectionView() {
    OnCommand(kIdFullDisplay, [this] { OnFullDisplay(); });
    OnUpdateCommand(kIdFullDisplay, [](platform::CmdUI& ui) { ui.Enable(true); });
    OnCommand(kIdGridSetup, [this] { OnGridSetup(); });
    OnUpdateCommand(kIdGridSetup, [](platform::CmdUI& ui) { ui.Enable(true); });
    OnCommand(kIdMagnification, [this] { OnMagnification(); });
    OnUpdateCommand(kIdMagnification, [](platform::CmdUI& ui) { ui.Enable(true); });
    // Before the plain print commands, whose preview this one replaces.
    OnCommand(kIdPrintWithScale, [this] {
        // The scale dialog comes first, and cancelling it also cancels the printing.
        if (OnMagnification())
            OnFilePrint();
    });
    OnCommand(kIdPrintPreview, [this] {
        if (OnMagnification())
            OnFilePrintPreview();
    });
    EnablePrintCommands();
}

namespace {

// Closing the view discards the section.
void ForgetSectionView(CMensuraDoc& doc, const CSectionView* view) {
    // Reached from OnRemoveFromDocument and from the destructor. The second call finds the entry
    // cleared and does nothing, and a view that is no longer the registered one cannot discard the
    // section of its successor.
    if (doc.m_sectionView != view)
        return;
    // The entry is cleared before the section window is hidden, so whatever runs from there no
    // longer finds this view.
    doc.m_sectionView = nullptr;
    doc.m_sectionPolylines.clear();
    doc.m_sectionFrame = CPolyline();
    ModelHost().HideSectionWindow();
}

}  // namespace

CSectionView::~CSectionView() {
    if (CMensuraDoc* doc = GetModel())
        ForgetSectionView(*doc, this);
}

// A frame destroyed lets the document go before the view is deleted: without this the
// document kept a dangling pointer to the view, which the cross-section dialog used.
void CSectionView::OnRemoveFromDocument(platform::Document& document) {
    // Works with the document passed in, so it does not depend on GetDocument still returning it
    // at this moment.
    if (auto* doc = dynamic_cast<CMensuraDoc*>(&document))
        ForgetSectionView(*doc, this);
}

CMensuraDoc* CSectionView::GetModel() const {
    // Null without a document or with one of another kind, which is why the callers test the
    // result.
    return dynamic_cast<CMensuraDoc*>(GetDocument());
}

void CSectionView::OnInitialUpdate() {
    platform::ScrollView::OnInitialUpdate();
    if (CMensuraDoc* doc = GetModel())
        doc->m_sectionView = this;
    SetScrollSizes(platform::MM_LOMETRIC, platform::Size{100, 100});
    m_scaleH = m_scaleV = 1.0;
    // One logical unit of MM_LOMETRIC is 0.1 mm, so at full scale a metre is 10000 units.
    m_deviceH = m_deviceV = 10000.0;
    m_fitPending = 1;
}

void CSectionView::OnUpdate(platform::View* sender, platform::LParam hint, void* object) {
    // The new scales are not calculated here, since the fit needs the grid and the label sizes
    // that the next paint sets up. The flag is set before the base class hears of the update, so a
    // paint that follows from it already fits.
    if (hint == CMensuraDoc::kSectionFitHint || hint == kHintFit)
        m_fitPending = 1;
    platform::ScrollView::OnUpdate(sender, hint, object);
}

void CSectionView::CopySection() {
    // The view works on its own copy of the polylines and of the two end points. Without a
    // document the copy is emptied, and OnDraw then draws nothing.
    if (CMensuraDoc* doc = GetModel())
        doc->GetViewSection(m_section, m_pointA, m_pointB);
    else
        m_section.clear();
}

void CSectionView::SetUpGrid() {
    // The zeros matter: with an empty section Extent leaves them as they are.
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
    Extent(m_section, xmin, xmax, ymin, ymax, zmin, zmax);
    // The grid lies in the plane of the section: its x is the distance along the ground, its y the
    // height. The length is the diagonal of the extent seen from above, so 3 m in x and 4 m in y
    // give 5 m.
    const double length = std::hypot(xmax - xmin, ymax - ymin);
    // A level section has no height to draw a grid over, so a quarter of the length is added on
    // both sides: 20 m long at height 5 gives 0 to 10.
    if (std::fabs(zmax - zmin) <= DBL_EPSILON) {
        zmin -= length / 4.0;
        zmax += length / 4.0;
    }
    // The automatic grid picks its own steps; the ones from the dialog are used in the other
    // branch.
    if (m_autoGrid)
        m_grid.BuildPlaneAuto(CXYZ(0.0, zmin, 0.0), CXYZ(length, zmax, 0.0), 1, m_labelEveryH,
                              m_labelEveryV);
    else
        m_grid.BuildViewGridStep(CXYZ(0.0, zmin, 0.0), CXYZ(length, zmax, 0.0),
                                 CXYZ(m_gridStepH, m_gridStepV, 1.0), m_labelEveryH, m_labelEveryV,
                                 0, 0);
}

platform::Font CSectionView::GridFont(const platform::DC& dc) const {
    return FontOf(dc, kFontGridText);
}

platform::Font CSectionView::NameFont(const platform::DC& dc) const {
    return FontOf(dc, kFontPointName);
}

CSectionLayoutInput CSectionView::LayoutInput(platform::DC& dc) {
    CSectionLayoutInput in;
    CXYZ min, max;
    // Takes the extent from the grid and not from the section, so SetUpGrid must have run before.
    m_grid.GetExtent(min, max);
    in.xmin = min.x, in.xmax = max.x, in.ymin = min.y, in.ymax = max.y;
    // Label sizes depend on the device context, so the caller must have set its mapping mode
    // already. The same section can need other margins on paper than on the screen.
    const platform::Font font = GridFont(dc);
    platform::Size label;
    m_grid.MeasureLabels(label, dc, font);
    in.labelWidth = label.cx;
    in.labelHeight = label.cy;
    in.labelGap = m_grid.m_nLabelGap;
    in.fontHeight = font.height;
    in.marginX = m_marginX;
    in.marginY = m_marginY;
    return in;
}

void CSectionView::OnGridSetup() {
    CSetGridDlg2 dlg(this);
    // The dialog starts with the steps the grid really has, which in automatic mode are the
    // calculated ones. The answers go to m_gridStepH and m_gridStepV, from which SetUpGrid builds
    // a grid with fixed steps.
    dlg.SetValues(m_grid.m_step.x, m_grid.m_step.y, m_labelEveryH, m_labelEveryV, m_autoGrid);
    if (dlg.DoModal() != platform::kIdOk)
        return;
    dlg.GetValues(m_gridStepH, m_gridStepV, m_labelEveryH, m_labelEveryV, m_autoGrid);
    // The repaint is enough, because OnPrepareDC builds the grid anew.
    Invalidate();
}

bool CSectionView::OnMagnification() {
    CSetRatioDlg2 dlg(this);
    dlg.SetValues(m_scaleH, m_scaleV, m_equalScales);
    // Asks again until the scales are accepted or the dialog is cancelled, and tells the callers
    // which it was, so that printing can be dropped after a cancel.
    for (;;) {
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        double h = 0.0, v = 0.0;
        int equalize = 0;
        dlg.GetValues(h, v, equalize);
        // With equal scales the vertical entry is ignored, so it cannot fail the range test below.
        if (equalize)
            v = h;
        // Written as "not inside the range", so that a value that is not a number is refused too;
        // comparing it the other way round would let it pass.
        if (!(h >= 1e-6 && h <= 1e6) || !(v >= 1e-6 && v <= 1e6)) {
            platform::ShowMessage(platform::LoadString(kIdsScaleRange, kSectionScaleTexts));
            continue;
        }
        // Without clamping a scale that is too large is refused and not reduced, so the user hears
        // of it and the scale in use stays.
        if (!SetScale(h, v, false)) {
            platform::ShowMessage(platform::LoadString(kIdsTooLarge, kSectionScaleTexts));
            continue;
        }
        m_equalScales = equalize;
        Invalidate();
        return true;
    }
}

bool CSectionView::SetScale(double h, double v, bool clamp) {
    // The layout depends on the grid and the grid on the section, so both are brought up to date
    // first.
    CopySection();
    SetUpGrid();
    // No window is needed: a context at screen resolution is enough for measuring the labels.
    platform::DC dc(nullptr, platform::kScreenDpi);
    dc.SetMapMode(platform::MM_LOMETRIC);
    CSectionLayout layout;
    if (!ComputeSectionLayout(LayoutInput(dc), h, v, clamp, layout))
        return false;
    // The scale members, the origin and the scroll size change together after the layout has
    // succeeded, so a refusal leaves the former ones in force. At 1/500, h is 0.002 and a metre
    // becomes 20 units, that is 2 mm.
    m_deviceH = 10000.0 * h;
    m_deviceV = 10000.0 * v;
    m_scaleH = h;
    m_scaleV = v;
    m_originX = layout.originX;
    m_originY = layout.originY;
    SetScrollSizes(platform::MM_LOMETRIC, platform::Size{layout.width, layout.height});
    return true;
}

void CSectionView::ComputeFitScales(bool equal, double& h, double& v) {
    platform::DC screen(nullptr, platform::kScreenDpi);
    screen.SetMapMode(platform::MM_LOMETRIC);
    const platform::Rect client = GetClientRect();
    // The y axis of MM_LOMETRIC points upwards, so the height can come out negative; the absolute
    // values below take care of that. LayoutInput needs the grid, so SetUpGrid must have run
    // before this method.
    const platform::Size size = screen.DPtoLP(platform::Size{client.Width(), client.Height()});
    ComputeSectionFitScales(LayoutInput(screen), std::abs(size.cx), std::abs(size.cy), equal, h, v);
}

void CSectionView::OnPrepareDC(platform::DC& dc, platform::PrintInfo* info) {
    platform::ScrollView::OnPrepareDC(dc, info);
    if (m_tilePending) {
        // Arranging the windows from inside a paint would paint again within it: the
        // arrangement waits for the event loop.
        m_tilePending = 0;
        // The flag is cleared before the timer is set, so one request leads to one arrangement
        // however many paints come in between. With this view as the timer's context, the call is
        // dropped if the view is deleted first.
        QTimer::singleShot(0, this, [] { ModelHost().TileWindows(1); });
    }
    dc.SetMapMode(platform::MM_LOMETRIC);
    CopySection();
    SetUpGrid();
    // No print information means the screen; the rest of the method is for a printed page.
    if (!info) {
        if (m_fitPending) {
            // The fit is done once per request. Later paints keep the scale, so one chosen in the
            // dialog is not overwritten.
            m_fitPending = 0;
            double h = m_scaleH, v = m_scaleV;
            ComputeFitScales(m_equalScales != 0, h, v);
            SetScale(h, v, true);
        } else {
            // Even an unchanged scale goes through the layout again, because the section, the grid
            // or the label sizes may have changed since the last paint.
            SetScale(m_scaleH, m_scaleV, true);
        }
        // Called a second time because SetScale may have changed the scroll size, and the context
        // has to follow the new one.
        platform::ScrollView::OnPrepareDC(dc, info);
        return;
    }
    // Local copies, so that the layout of the page leaves the scales of the screen alone.
    double h = m_scaleH, v = m_scaleV;
    CSectionLayout layout;
    if (!ComputeSectionLayout(LayoutInput(dc), h, v, m_equalScales != 0, layout))
        return;
    platform::Rect page = dc.DPtoLP(info->draw_rect);
    // The upward y axis turns top and bottom of the converted rectangle round; this puts them in
    // order.
    page.Normalize();
    const int w = std::abs(page.Width()), hgt = std::abs(page.Height());
    int columns = 1;
    const int pages = SectionPageCount(layout, w, hgt, &columns);
    if (pages == 0)
        return;
    // Decides page by page whether printing goes on, based on the real drawing area of the
    // printer.
    info->continue_printing = pages >= info->current_page;
    // Large sections are spread over several sheets, row by row from the left. With 3 columns,
    // page 5 has p = 4, so column 1 of row 1: the drawing moves one page width to the left and one
    // page height up.
    const int p = info->current_page - 1;
    const platform::Point zero = dc.LPtoDP(platform::Point{0, 0});
    const platform::Point shift =
        dc.LPtoDP(platform::Point{-w * (p % columns), hgt * (p / columns)});
    // The origin is wanted in device units. Subtracting the converted zero point leaves the pure
    // distance, whatever origin the context had before.
    dc.SetViewportOrg(shift.x - zero.x, shift.y - zero.y);
}

std::string CSectionView::FormatScalePane(bool horizontal, double scale) {
    // The scale is shown as its reciprocal: 0.002 gives "HORZ SCALE 1/500". A scale of 0 shows 0
    // in place of a division by zero.
    return platform::FillNumbers(
        platform::LoadString(horizontal ? kIdsHorzScale : kIdsVertScale, kSectionScaleTexts),
        {scale != 0.0 ? 1.0 / scale : 0.0});
}

void CSectionView::UpdateScalePanes() {
    // Does nothing while another window is in front; OnActivateView catches up when this view gets
    // its turn.
    if (platform::MdiFrame* frame = SectionFrameShowing(this)) {
        frame->SetPaneText(1, FormatScalePane(true, m_scaleH));
        frame->SetPaneText(2, FormatScalePane(false, m_scaleV));
    }
}

void CSectionView::OnActivateView(bool activate, platform::View* activated,
                                  platform::View* deactivated) {
    platform::ScrollView::OnActivateView(activate, activated, deactivated);
    // A change of the active window need not repaint this view, so the panes are renewed here as
    // well as in OnDraw.
    if (activate && activated == this)
        UpdateScalePanes();
}

void CSectionView::OnDraw(platform::DC& dc) {
    // Printing uses its own layout and must not touch the panes of the main window.
    if (!dc.IsPrinting())
        UpdateScalePanes();
    // Without a section there is no grid and no letters either.
    if (m_section.empty())
        return;
    const platform::Font font = GridFont(dc);
    m_grid.Draw(dc, font, FontColorOf(kFontGridText), ColorOf(kColorGridLines, 0xC0C0C0), m_deviceH,
                m_deviceV, m_originX, m_originY);

    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
    Extent(m_section, xmin, xmax, ymin, ymax, zmin, zmax);
    // The corner of the extent nearer to A: distances are measured from there.
    const double rx = std::fabs(xmin - m_pointA.x) <= std::fabs(xmax - m_pointA.x) ? xmin : xmax;
    // On equal distance the smaller coordinate is taken. With A at (10, 0) and an extent from 0 to
    // 10 in x and 0 to 5 in y, the corner is (10, 0).
    const double ry = std::fabs(ymin - m_pointA.y) <= std::fabs(ymax - m_pointA.y) ? ymin : ymax;
    // Turns a distance along the section and a height, both in metres, into logical units relative
    // to the layout's origin. At 20 units per metre, 12.34 m gives 246.8, rounded to 247 before
    // the origin is subtracted.
    auto toLogical = [&](double d, double z) {
        return platform::Point{static_cast<int>(m_deviceH * d + 0.5) - m_originX,
                               static_cast<int>(m_deviceV * z + 0.5) - m_originY};
    };
    const platform::Pen old = dc.SelectObject(
        platform::Pen(platform::PS_SOLID, 1, ColorOf(kColorCrossSection, 0x0000FF)));
    for (const CPolyline& p : m_section) {
        std::vector<platform::Point> points;
        for (int k = 0; k < p.GetCount(); ++k) {
            const CVertex& v = *p.GetVertex(k);
            points.push_back(toLogical(std::hypot(v.x - rx, v.y - ry), v.z));
        }
        // Polyline does not close a shape by itself, so the first point is repeated at the end.
        // With two vertices this would just draw the same line back again.
        if (p.GetCount() > 2 && p.IsClosed())
            points.push_back(points.front());
        // A single point makes no line.
        if (points.size() >= 2)
            dc.Polyline(points);
    }
    dc.SelectObject(old);

    CXYZ gmin, gmax;
    m_grid.GetExtent(gmin, gmax);
    platform::Size label;
    m_grid.MeasureLabels(label, dc, font);
    const platform::Font name = NameFont(dc);
    const platform::Font oldFont = dc.SelectObject(name);
    const platform::ColorRef oldColor = dc.SetTextColor(FontColorOf(kFontPointName));
    const unsigned oldAlign = dc.SetTextAlign(platform::TA_CENTER | platform::TA_TOP);
    // The letters go below the labels under the grid. As y points upwards, the heights of font and
    // label and the gap are subtracted from the lowest grid line.
    const int y = toLogical(0.0, gmin.y).y - std::abs(font.height) - label.cy - m_grid.m_nLabelGap;
    dc.TextOut(toLogical(0.0, 0.0).x, y, "A");
    // B stands at the full length of the section, measured like the grid in SetUpGrid, so it falls
    // on the grid's right end.
    dc.TextOut(toLogical(std::hypot(xmax - xmin, ymax - ymin), 0.0).x, y, "B");
    // The context belongs to the caller, so alignment, colour and font are put back as they were
    // found.
    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldColor);
    dc.SelectObject(oldFont);
}

bool CSectionView::OnPreparePrinting(platform::PrintInfo& info) {
    const platform::Size paper = platform::DefaultPaperSizeMm();
    // From millimetres to units of 0.1 mm: A4 with 210 x 297 mm becomes 2100 x 2970.
    const int w = paper.cx * 10, h = paper.cy * 10;
    // A paper size outside these limits leaves the last page unset; OnPrepareDC still decides for
    // itself when to stop.
    if (w >= 1 && w <= 32766 && h >= 1 && h <= 32766) {
        platform::DC dc(nullptr, platform::kScreenDpi);
        dc.SetMapMode(platform::MM_LOMETRIC);
        // Section and grid are prepared here too, because the page count is wanted before
        // OnPrepareDC has run for the printer.
        CopySection();
        SetUpGrid();
        double sh = m_scaleH, sv = m_scaleV;
        CSectionLayout layout;
        if (ComputeSectionLayout(LayoutInput(dc), sh, sv, m_equalScales != 0, layout))
            info.SetMaxPage(SectionPageCount(layout, w, h, nullptr));
    }
    info.num_preview_pages = 1;
    return platform::ScrollView::OnPreparePrinting(info);
}

void CSectionView::OnFullDisplay() {
    // Takes the same path as the first display: the next paint calculates the fit.
    m_fitPending = 1;
    Invalidate(true);
}

// ---------------------------------------------------------------- the frame

void CSectionFrame::OnUpdateFrameTitle(bool addToTitle) {
    platform::MdiChildFrame::OnUpdateFrameTitle(addToTitle);
    // A frame without an active view, or with another kind of document, keeps the title given by
    // the base class.
    platform::View* view = GetActiveView();
    auto* doc = view ? dynamic_cast<CMensuraDoc*>(view->GetDocument()) : nullptr;
    if (!doc)
        return;
    std::string title = doc->GetTitle();
    // Cuts from the last dot, so "site.v2.dat" becomes "site.v2".
    if (const size_t dot = title.rfind('.'); dot != std::string::npos)
        title.erase(dot);
    setWindowTitle(QString::fromStdString(
        platform::FillMessage(section_text::Load(section_text::kSectionCaption), title)));
}

// ---------------------------------------------------------------- the dialog

CSectionDlg::CSectionDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdMeasure, [this] { OnMeasure(); });
    OnClicked(kIdRegister, [this] { OnRegister(); });
    OnClicked(kIdSave, [this] { OnSave(); });
    OnClicked(kIdSnap, [] { ModelHost().ShowSnapWindow(); });
    OnClicked(kIdGrid, [this] {
        if (CSectionView* view = SectionView())
            view->OnGridSetup();
    });
    OnClicked(kIdScale, [this] {
        if (CSectionView* view = SectionView())
            view->OnMagnification();
    });
}

CSectionView* CSectionDlg::SectionView() {
    // Without a document the answer is a silent null; without a section the user is told. The
    // callers just test for null and need no message of their own.
    if (!m_pDoc)
        return nullptr;
    if (m_pDoc->m_sectionPolylines.empty() || !m_pDoc->m_sectionView) {
        platform::ShowMessage(section_text::Load(section_text::kNoCrossSectionData));
        return nullptr;
    }
    return dynamic_cast<CSectionView*>(m_pDoc->m_sectionView);
}

bool CSectionDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    for (int id : kUnitLabels)
        SetDlgItemText(id, "[m]");
    return true;
}

void CSectionDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdAX, m_dAX);
    DDX_Text(dx, kIdBX, m_dBX);
    DDX_Text(dx, kIdAY, m_dAY);
    DDX_Text(dx, kIdBY, m_dBY);
    DDX_Text(dx, kIdAZ, m_dAZ);
    DDX_Text(dx, kIdBZ, m_dBZ);
    // All six coordinates share one symmetric limit, so negative values are accepted as well.
    for (double* v : {&m_dAX, &m_dBX, &m_dAY, &m_dBY, &m_dAZ, &m_dBZ})
        platform::DDV_MinMaxDouble(dx, *v, -kLimit, kLimit);
    // The radio buttons count from 0 at kIdElevation; OnMeasure tests the number for 1.
    DDX_Radio(dx, kIdElevation, m_nSectionType);
}

void CSectionDlg::SetPoints(const CXYZ& a, const CXYZ& b, int coordinateSystem) {
    // Adding 0 turns a rounded -0 into 0, which the fields then show without a sign.
    auto round6 = [](double v) { return std::round(v * 1e6) / 1e6 + 0.0; };
    // In coordinate system 1 the x and y fields change places: a point with x = 1 and y = 2 shows
    // 2 in the X field and 1 in the Y field. OnMeasure turns them back, so both methods must keep
    // the same rule.
    const bool surveying = coordinateSystem == 1;
    m_dAX = round6(surveying ? a.y : a.x);
    m_dAY = round6(surveying ? a.x : a.y);
    m_dBX = round6(surveying ? b.y : b.x);
    m_dBY = round6(surveying ? b.x : b.y);
    m_dAZ = round6(a.z);
    m_dBZ = round6(b.z);
    // Kept for OnMeasure, which has to read the fields in the system they were filled in.
    m_nCoordinateSystem = coordinateSystem;
    UpdateData(false);
}

void CSectionDlg::EnableControls(bool enable) {
    m_bEnabled = enable ? 1 : 0;
    // The height fields are not in this list, and neither are the buttons for saving, snapping,
    // grid and scale.
    for (int id : {kIdAX, kIdAY, kIdBX, kIdBY, kIdMeasure, kIdRegister})
        EnableDlgItem(id, enable);
    // Reads the fields again, so that the members agree with what the dialog shows once it can be
    // used.
    if (enable)
        UpdateData(true);
}

void CSectionDlg::OnMeasure() {
    // UpdateData returns false when an entry cannot be read or is out of range, and nothing is
    // calculated then.
    if (!m_pDoc || !UpdateData(true))
        return;
    const bool surveying = m_nCoordinateSystem == 1;
    // Undoes the exchange made in SetPoints: the document expects model x and y, whatever order
    // the fields show.
    CXYZ a(surveying ? m_dAY : m_dAX, surveying ? m_dAX : m_dAY, m_dAZ);
    CXYZ b(surveying ? m_dBY : m_dBX, surveying ? m_dBX : m_dBY, m_dBZ);
    m_pDoc->ComputeCrossSections(a, b, m_nSectionType == 1 ? 1 : 0);
}

void CSectionDlg::OnRegister() {
    if (!m_pDoc)
        return;
    // Tested before the question, so that the user is not asked to confirm registering nothing.
    if (m_pDoc->m_sectionPolylines.empty()) {
        platform::ShowMessage(section_text::Load(section_text::kNoCrossSectionData));
        return;
    }
    if (platform::ShowMessage(section_text::Load(section_text::kRegisterSection), {},
                              platform::PromptButtons::OkCancel,
                              platform::PromptIcon::Question) != platform::PromptAnswer::Ok)
        return;
    m_pDoc->RegisterCrossSections();
}

void CSectionDlg::OnSave() {
    if (!m_pDoc || !UpdateData(true))
        return;
    if (m_pDoc->m_sectionPolylines.empty()) {
        platform::ShowMessage(section_text::Load(section_text::kNoCrossSectionData));
        return;
    }
    // What to save is asked before the file name, and cancelling either dialog writes nothing.
    CSelectSaveSecDlg choice(this);
    if (choice.DoModal() != platform::kIdOk)
        return;
    platform::FileDialogRequest request;
    request.open = false;
    request.default_ext = "dxf";
    // Proposes a name made from the model's, so a model "Site" gives "Site-Section.dxf" in the
    // model's folder.
    request.file_name = m_pDoc->m_modelName + "-Section.dxf";
    request.filter = section_text::Load(section_text::kDxfFilter) +
                     section_text::Load(section_text::kAllFilter) + "|";
    request.initial_folder = m_pDoc->m_modelFolder;
    request.overwrite_prompt = true;
    const std::optional<platform::FileDialogResult> chosen =
        platform::Dialogs().ShowFileDialog(request);
    // No value means that the file dialog was cancelled.
    if (!chosen)
        return;
    // Choice 1 writes the section as a drawing on paper, anything else writes it in 3D
    // coordinates.
    const int ok = choice.m_nChoice == 1 ? m_pDoc->SaveCrossSectionsPaper(chosen->path)
                                         : m_pDoc->SaveCrossSections3D(chosen->path);
    if (!ok)
        platform::ShowMessage(platform::FillMessage(
            platform::LoadString(kIdsFailedToSaveFile,
                                 {{{kIdsFailedToSaveFile, "'%s'\nFailed to save file."}}}),
            chosen->path));
}

void CSectionDlg::OnCancel() {
    // Hidden first, and the keyboard handed to the main window's view in front after the
    // section's frame has gone: a click on Close leaves the main window active with its
    // focus on the destroyed view, and the keys would go nowhere.
    hide();
    if (m_pDoc) {
        // Destroying the frame takes the view out of the document, and ForgetSectionView then
        // clears m_sectionView and the polylines. The pointer must therefore not be used after
        // this step.
        if (m_pDoc->m_sectionView)
            if (platform::MdiChildFrame* frame = m_pDoc->m_sectionView->GetParentFrame())
                frame->DestroyWindow();
        m_pDoc->EndCurrentTool();
        m_pDoc->InvalidateViews();
    }
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    // With no main window, or a hidden one, there is nothing to hand the keyboard to.
    if (!main || !main->isVisible())
        return;
    main->activateWindow();
    if (auto* frame = dynamic_cast<platform::MdiFrame*>(main))
        if (platform::MdiChildFrame* child = frame->MDIGetActive())
            if (platform::View* view = child->GetActiveView()) {
                // The active child is looked up after the section's frame was destroyed, so this
                // is the view that came to the front in its place.
                view->setFocus(Qt::OtherFocusReason);
                return;
            }
    // With no child window left, or one without a view, the main window itself takes the keys.
    main->setFocus(Qt::OtherFocusReason);
}
