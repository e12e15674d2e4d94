// The laser scanner's setting, measurement and log dialogs.
#include "instrument/ui/scanner_service_dlgs.h"

#include <QMouseEvent>

#include <cmath>
#include <cstdio>
#include <ctime>

#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner/scan_service.h"
#include "instrument/scanner/scanner_texts.h"
#include "platform/base/prompt.h"
#include "platform/ui/controls.h"
#include "platform/ui/device_context.h"
#include "platform/ui/input.h"

namespace {

// An unsigned field checked against its range; the framework's range message keeps the
// dialog open.
void ExchangeUnsigned(platform::DataExchange& dx, int id, uint32_t& value, uint32_t lo,
                      uint32_t hi) {
    // The text exchange works on an int, so the limits must fit in one. The caller's value is
    // written only when saving, after the range check; when the dialog is being filled it is just
    // read.
    int v = static_cast<int>(value);
    platform::DDX_Text(dx, id, v);
    platform::DDV_MinMaxInt(dx, v, static_cast<int>(lo), static_cast<int>(hi));
    if (dx.save())
        value = static_cast<uint32_t>(v);
}

// localtime_r fills a local buffer, so the result cannot be overwritten by another call, as
// localtime's shared one could.
std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

// Takes a control as a placeholder for a chart that the dialog paints itself. The control may be
// hidden, since its geometry stays valid. If it does not exist, the result is a default rectangle.
scan_checks::ChartRect ControlChartRect(const platform::Dialog& dialog, int id) {
    scan_checks::ChartRect r;
    if (QWidget* w = dialog.GetDlgItem(id)) {
        const QRect g = w->geometry();
        r.left = g.left();
        r.top = g.top();
        // The edge is left + width because QRect::right() is one less: left 20 and width 300 give
        // 320 here, where right() gives 319.
        r.right = g.left() + g.width();
        r.bottom = g.top() + g.height();
    }
    return r;
}

constexpr platform::ColorRef kChartBlue = platform::Rgb(0, 0, 255);
constexpr platform::ColorRef kChartBlack = platform::Rgb(0, 0, 0);
constexpr platform::ColorRef kButtonFace = platform::Rgb(240, 240, 240);

// The labels' font: the dialog font one unit smaller.
platform::Font ChartFont() {
    platform::Font f;
    f.height = -10;
    return f;
}

// Grid lines of a chart, dotted, only where they fall inside the rectangle, with their
// labels outside it; then the frame.
struct ChartAxes {
    const scan_checks::ChartRect& rect;
    platform::DC& dc;
    // Selects the font, colours and dotted pen that both line methods rely on, so it must run
    // before them. Frame replaces the pen with a solid one and therefore comes after the grid.
    void Begin() {
        dc.SelectObject(ChartFont());
        dc.SetBkMode(platform::OPAQUE);
        dc.SetBkColor(kButtonFace);
        dc.SetTextColor(kChartBlack);
        dc.SelectObject(platform::Pen(platform::PS_DOT, 1, kChartBlack));
    }
    void HorizontalLine(int y, const std::string& label) {
        // Lines on the edges themselves are kept. Callers can loop over the full scale and leave
        // it to this test to drop what a zoomed chart does not show.
        if (y < rect.top || y > rect.bottom)
            return;
        dc.MoveTo(rect.left, y);
        dc.LineTo(rect.right, y);
        dc.SetTextAlign(platform::TA_RIGHT | platform::TA_TOP);
        const int h = dc.GetTextExtent(label).cy;
        // The text is right-aligned 2 pixels left of the chart and centred on its line: for a
        // height of 12 and y = 100 it starts at 94.
        dc.TextOut(rect.left - 2, y - h / 2, label);
    }
    void VerticalLine(int x, const std::string& label) {
        if (x < rect.left || x > rect.right)
            return;
        dc.MoveTo(x, rect.top);
        dc.LineTo(x, rect.bottom);
        dc.SetTextAlign(platform::TA_CENTER | platform::TA_TOP);
        dc.TextOut(x, rect.bottom + 2, label);
    }
    void Frame() {
        dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, kChartBlack));
        // The empty brush keeps the rectangle from painting over the grid lines already drawn
        // inside it.
        dc.SelectStockObject(platform::NULL_BRUSH);
        // Rectangle leaves out its right and bottom edges, so adding 1 puts the border on
        // rect.right and rect.bottom, where the outermost grid lines fall.
        dc.Rectangle(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    }
};

std::string IntLabel(int v) {
    char t[24];
    std::snprintf(t, sizeof t, "%d", v);
    return t;
}

// Three decimals show whole millimetres when the value is in metres.
std::string MetreLabel(double v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3lf", v);
    return t;
}

// Draws points outside the chart too and lets the clip region cut them, so a segment that crosses
// the edge is shown up to the edge. Fewer than two points make no line.
void DrawClippedPolyline(platform::DC& dc, const scan_checks::ChartRect& rect,
                         const std::vector<platform::Point>& points) {
    if (points.size() < 2)
        return;
    // Saving and restoring confines the clip region and the blue pen to this call; otherwise a
    // second chart on the same context would be cut to the first one's rectangle.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(platform::Rect{rect.left, rect.top, rect.right, rect.bottom});
    dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, kChartBlue));
    dc.Polyline(points);
    dc.RestoreDC(saved);
}

}  // namespace

// ---- setting dialogs

void CLSDistOffsetDlg::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdOffset, m_dOffset);
}

void CLsFireFreqDlg::DoDataExchange(platform::DataExchange& dx) {
    ExchangeUnsigned(dx, kIdFrequency, m_nFrequency, scan_service::kFireFrequencyMin,
                     scan_service::kFireFrequencyMax);
}

void CLSLaserStateDlg::DoDataExchange(platform::DataExchange& dx) {
    // The radio exchange stores the position of the chosen button in its group, counted from 0 at
    // the id given.
    platform::DDX_Radio(dx, kIdOff, m_nState);
}

CLSSetCamRegisterDlg::CLSSetCamRegisterDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdAdd, [this] { OnAdd(); });
    OnClicked(kIdDelete, [this] { OnDelete(); });
    OnClicked(kIdDeleteAll, [this] { OnDeleteAll(); });
}

// The list box is the working copy. Adding and deleting change only the list, and registers_ is
// rewritten in OnOK alone, so cancelling keeps the old entries.
bool CLSSetCamRegisterDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    platform::ListBox list(GetDlgItem(kIdList));
    for (const std::string& r : registers_)
        list.AddString(r);
    return true;
}

void CLSSetCamRegisterDlg::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdAddress, m_nAddress);
    platform::DDX_Text(dx, kIdValue, m_nValue);
}

void CLSSetCamRegisterDlg::OnAdd() {
    if (!UpdateData(true))
        return;
    // Two ints of up to 11 characters, a comma and the terminator need 24 bytes at most. Address
    // 12 with value 34 gives "12,34".
    char entry[32];
    std::snprintf(entry, sizeof entry, "%d,%d", m_nAddress, m_nValue);
    platform::ListBox(GetDlgItem(kIdList)).AddString(entry);
}

void CLSSetCamRegisterDlg::OnDelete() {
    platform::ListBox list(GetDlgItem(kIdList));
    const int sel = list.GetCurSel();
    // A negative index means that nothing is selected.
    if (sel >= 0)
        list.DeleteString(sel);
}

void CLSSetCamRegisterDlg::OnDeleteAll() {
    platform::ListBox(GetDlgItem(kIdList)).ResetContent();
}

void CLSSetCamRegisterDlg::OnOK() {
    platform::ListBox list(GetDlgItem(kIdList));
    // Cleared first because the list already holds the earlier entries. The order of the list is
    // kept, and so are duplicates. Numbers typed but not added are not taken, as the two fields
    // are not read here.
    registers_.clear();
    for (int i = 0; i < list.GetCount(); ++i)
        registers_.push_back(list.GetText(i));
    EndDialog(platform::kIdOk);
}

void CLSSetCrosshairDlg::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdX, m_nX);
    platform::DDX_Text(dx, kIdY, m_nY);
}

void CScnSetAngle::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdHorizontal, m_dH);
    platform::DDX_Text(dx, kIdVertical, m_dV);
}

void CScnSetZoom::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Radio(dx, kIdPosition0, m_nZoom);
}

void CScnSetAttenDlg::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdAttenuator, m_nAttenuator);
}

void CLsSetRecalDlg::DoDataExchange(platform::DataExchange& dx) {
    // The group starts at the Enable button, so index 0 stands for enabled.
    platform::DDX_Radio(dx, kIdEnable, m_nIndex);
}

void CLSSetServoVelDlg::DoDataExchange(platform::DataExchange& dx) {
    ExchangeUnsigned(dx, kIdAzimuth, m_nAzimuth, scan_service::kServoVelocityMin,
                     scan_service::kServoVelocityMax);
    ExchangeUnsigned(dx, kIdElevation, m_nElevation, scan_service::kServoVelocityMin,
                     scan_service::kServoVelocityMax);
}

void CLsSetTiltCorrDlg::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Radio(dx, kIdEnable, m_nIndex);
}

void CRangeMeasDlg::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdCount, m_nCount);
    platform::DDX_Check(dx, kIdSave, m_bSave);
    platform::DDX_Check(dx, kIdMedian, m_bMedian);
}

void CAdjustAttenDlg::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdMeasurements, m_nMeasurements);
    platform::DDX_Text(dx, kIdInitial, m_nInitial);
    platform::DDX_Text(dx, kIdMinimum, m_nMinimum);
    platform::DDX_Text(dx, kIdMaximum, m_nMaximum);
}

// ---- intensity monitor

CLsIntMonitorDlg::CLsIntMonitorDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdApply, [this] { OnApply(); });
}

CLsIntMonitorDlg::~CLsIntMonitorDlg() = default;

// The hold-off is sent before polling starts, so the first sample is already taken with it. A
// failure shows a message, but the monitor still opens.
bool CLsIntMonitorDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    SendHoldoff(m_nHoldoff);
    platform::ProgressCtrl(GetDlgItem(kIdBar)).SetRange32(0, 8192);
    // Must be set before the first tick, since OnTimer re-arms the timer only while this is true.
    polling_ = true;
    SetTimer(kTimerPoll, 100);
    return true;
}

void CLsIntMonitorDlg::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdHoldoff, m_nHoldoff);
    platform::DDX_Text(dx, kIdIntensity, m_nIntensity);
}

// Without an open scanner it does nothing and gives no message. The result code is kept in the
// scanner's m_nStatus.
void CLsIntMonitorDlg::SendHoldoff(int value) {
    if (!scanner_ || !scanner_->m_hScanner)
        return;
    if ((scanner_->m_nStatus = SCN_SetHoldoff(scanner_->m_hScanner, value)) != 0)
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsSetHoldoffError));
}

void CLsIntMonitorDlg::OnTimer(unsigned id) {
    if (id != kTimerPoll)
        return;
    // Stopped during the read and started again at the end, so a slow scanner cannot make ticks
    // pile up.
    KillTimer(kTimerPoll);
    if (scanner_ && scanner_->m_hScanner) {
        // One sample is asked for with room for three integers; the third is shown as the
        // intensity. A failed read leaves the previous value on display.
        int32_t sample[3] = {0, 0, 0};
        if (SCN_GetRawSamples(scanner_->m_hScanner, 1, sample) == 0) {
            m_nIntensity = sample[2];
            SetDlgItemText(kIdIntensity, IntLabel(sample[2]));
            // The bar starts at 0, so a negative reading such as -5 is shown as -5 in the text but
            // as 0 on the bar.
            platform::ProgressCtrl(GetDlgItem(kIdBar)).SetPos(sample[2] < 0 ? 0 : sample[2]);
        }
    }
    if (polling_)
        SetTimer(kTimerPoll, 100);
}

// If the fields cannot be read, nothing is sent and the present hold-off stays.
void CLsIntMonitorDlg::OnApply() {
    if (!UpdateData(true))
        return;
    SendHoldoff(m_nHoldoff);
}

void CLsIntMonitorDlg::done(int result) {
    // Cleared before the timer is killed and the hold-off sent. SendHoldoff can put up a message,
    // and a tick handled in the meantime must not start the polling again.
    polling_ = false;
    KillTimer(kTimerPoll);
    // The hold-off goes back to none when the monitor closes.
    SendHoldoff(0);
    Dialog::done(result);
}

// ---- attenuator-intensity check

CLsAttenIntensityCheckDlg::CLsAttenIntensityCheckDlg(QWidget* parent) : Dialog(kIdd, parent) {
    // Room for 100 readings per attenuator step over 0 to 360, the same spacing DrawChart uses to
    // place them.
    m_intensities.reserve(36000);
    OnClicked(kIdMeasure, [this] { OnMeasure(); });
    for (int i = 0; i < 6; ++i)
        OnClicked(kIdZoom1 + i, [this] { OnZoom(); });
}

bool CLsAttenIntensityCheckDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // The chart control only marks the place; OnPaint draws there on the dialog itself.
    ShowDlgItem(kIdChart, false);
    return true;
}

void CLsAttenIntensityCheckDlg::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Radio(dx, kIdZoom1, m_nZoom);
}

// Worked out at each use, so painting and mouse handling agree on the rectangle even after the
// dialog's layout changes.
scan_checks::ChartRect CLsAttenIntensityCheckDlg::ChartRect() const {
    return ControlChartRect(*this, kIdChart);
}

// Runs the whole check before returning, with the wait cursor shown until the function ends. The
// file path it reports is not used here; the readings go to m_intensities, which the repaint
// draws.
void CLsAttenIntensityCheckDlg::OnMeasure() {
    if (!scanner_ || !scanner_->m_hScanner)
        return;
    platform::WaitCursor wait;
    std::string path;
    scan_checks::RunAttenuatorIntensityCheck(*scanner_, folder_, LocalNow(), m_intensities, path);
    update();
}

// Reads the radio group into m_nZoom, then gives the chart that index, which also selects the grid
// steps.
void CLsAttenIntensityCheckDlg::OnZoom() {
    if (!UpdateData(true))
        return;
    chart_.SetZoom(m_nZoom, ChartRect());
    update();
}

// Only the left button starts a gesture on the chart. The event is passed on to the dialog in
// either case.
void CLsAttenIntensityCheckDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        chart_.Press(int(event->position().x()), int(event->position().y()), ChartRect());
    Dialog::mousePressEvent(event);
}

void CLsAttenIntensityCheckDlg::mouseReleaseEvent(QMouseEvent* event) {
    // Repaints only when the chart reports true for the release.
    if (chart_.Release(int(event->position().x()), int(event->position().y()), ChartRect()))
        update();
    Dialog::mouseReleaseEvent(event);
}

void CLsAttenIntensityCheckDlg::OnPaint(platform::DC& dc) {
    DrawChart(dc, ChartRect(), chart_, m_intensities);
}

void CLsAttenIntensityCheckDlg::DrawChart(platform::DC& dc, const scan_checks::ChartRect& rect,
                                          const scan_checks::CAttenChartView& view,
                                          const std::vector<int>& intensities) {
    using View = scan_checks::CAttenChartView;
    ChartAxes axes{rect, dc};
    axes.Begin();
    const int zi = view.zoomIndex();
    // The grid spacing depends on the zoom. A step of 1000, for example, gives seven intensity
    // lines from 0 to 6000; those outside the visible part are dropped by ChartAxes.
    const int iStep = View::kIntensitySteps[zi], aStep = View::kAttenuatorSteps[zi];
    for (int i = 0; i <= 6000 / iStep; ++i)
        axes.HorizontalLine(view.Y(i * iStep, rect), IntLabel(i * iStep));
    for (int i = 0; i <= 360 / aStep; ++i)
        axes.VerticalLine(view.X(i * aStep, rect), IntLabel(i * aStep));
    axes.Frame();
    std::vector<platform::Point> points;
    points.reserve(intensities.size());
    // The position in the vector gives the attenuator value, a hundredth apart: reading 9000 is
    // drawn at 90.0. The vector must therefore keep its measuring order.
    for (std::size_t i = 0; i < intensities.size(); ++i)
        points.push_back(
            {view.X(static_cast<double>(i) / 100.0, rect), view.Y(intensities[i], rect)});
    DrawClippedPolyline(dc, rect, points);
}

// ---- intensity-range check

CLsRngChkDlg::CLsRngChkDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdMeasure, [this] { OnMeasure(); });
}

// The check fills m_result, and both charts are drawn from it at the next repaint.
void CLsRngChkDlg::OnMeasure() {
    if (!scanner_ || !scanner_->m_hScanner)
        return;
    platform::WaitCursor wait;
    std::string path;
    scan_checks::RunIntensityRangeCheck(*scanner_, folder_, LocalNow(), m_result, path);
    update();
}

// Each placeholder is hidden so that it does not cover the chart painted in its place. With fewer
// than two points only the axes appear.
void CLsRngChkDlg::OnPaint(platform::DC& dc) {
    ShowDlgItem(kIdRangeChart, false);
    ShowDlgItem(kIdDeviationChart, false);
    DrawRangeChart(dc, ControlChartRect(*this, kIdRangeChart), m_result);
    DrawDeviationChart(dc, ControlChartRect(*this, kIdDeviationChart), m_result);
}

namespace {

// The width stands for intensities 0 to 2500: in a chart 500 pixels wide, 1250 lies 250 pixels
// from the left edge. Larger values fall beyond the right edge and are clipped.
int ChartX(const scan_checks::ChartRect& r, double intensity) {
    return static_cast<int>(std::lround(r.left + intensity * r.width() / 2500.0));
}

// Pixel rows grow downwards, so the value is subtracted from the bottom. With a height of 200 and
// a span of 0.01, a value of 0.005 lies 100 pixels above the bottom. The span must not be 0.
int ChartY(const scan_checks::ChartRect& r, double value, double span) {
    return static_cast<int>(std::lround(r.bottom - value * r.height() / span));
}

// Shared by both charts, so that equal intensities line up on the same scale.
void IntensityAxis(ChartAxes& axes, const scan_checks::ChartRect& r) {
    for (int i = 0; i <= 2500; i += 500)
        axes.VerticalLine(ChartX(r, i), IntLabel(i));
}

}  // namespace

void CLsRngChkDlg::DrawRangeChart(platform::DC& dc, const scan_checks::ChartRect& r,
                                  const scan_checks::RangeCheckResult& result) {
    ChartAxes axes{r, dc};
    axes.Begin();
    // Ranges about the mean: mean - 5 mm at the bottom, 1 cm over the height; the line at
    // 5 mm marks the mean.
    for (int i = 0; i <= 10; ++i)
        axes.HorizontalLine(ChartY(r, i * 0.001, 0.01), MetreLabel(i * 0.001 - 0.005));
    IntensityAxis(axes, r);
    axes.Frame();
    // Ranges are plotted relative to this base: for a mean of 10.000 it is 9.995, and a range of
    // 10.002 is drawn at 0.007, seven tenths of the way up.
    const double base = result.meanRange - 0.005;
    std::vector<platform::Point> points;
    for (const auto& p : result.points)
        points.push_back({ChartX(r, p.intensity), ChartY(r, p.range - base, 0.01)});
    DrawClippedPolyline(dc, r, points);
}

// The height stands for deviations of 0 to 0.005, so 0.002 is drawn two fifths of the way up and
// larger values are clipped. Unlike the range chart it starts at zero and needs no base.
void CLsRngChkDlg::DrawDeviationChart(platform::DC& dc, const scan_checks::ChartRect& r,
                                      const scan_checks::RangeCheckResult& result) {
    ChartAxes axes{r, dc};
    axes.Begin();
    for (int i = 0; i <= 5; ++i)
        axes.HorizontalLine(ChartY(r, i * 0.001, 0.005), MetreLabel(i * 0.001));
    IntensityAxis(axes, r);
    axes.Frame();
    std::vector<platform::Point> points;
    for (const auto& p : result.points)
        points.push_back({ChartX(r, p.intensity), ChartY(r, p.stdDev, 0.005)});
    DrawClippedPolyline(dc, r, points);
}
