/*
 * Implements the measuring windows: polyline commands, the distance between two named or picked
 * points, polyline length, height entry and point measuring. Values pass through member variables:
 * UpdateData(false) shows them and UpdateData(true) reads the controls back before they are used.
 * Picking happens elsewhere, so button presses leave as messages to a view or owner, or as
 * callbacks, and picked points come in through methods such as AddPoint and SetPoint. Both
 * distance windows share the report helpers and reach prompts, clock and coordinate system through
 * CMeasureUi. In surveying systems x and y change places for display, while the stored points keep
 * their order.
 */
#include "dialogs/measure_dlgs.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>

#include <cstdio>

#include "app/shell/file_dialog_ex.h"
#include "app/translate.h"
#include "core/geometry/tolerance.h"
#include "dialogs/app_link.h"
#include "dialogs/area_dlgs.h"
#include "dialogs/report_file.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window.h"

namespace {

constexpr unsigned kIdsCannotOpenFile = 10030;   // "'%s'\nCannot open file."
constexpr unsigned kIdsInvalidFileName = 10207;  // "'%s'\nInvalid file name."
constexpr unsigned kIdsTextFilter = 17402;       // "Text Files(*.txt)|*.txt|"

using platform::Format;

// A dot counts only after the last slash: "/a.b/report" has no extension, "/a/Report.TXT" gives
// "txt".
std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string UnitLabel() {
    return "[" + CurrentUnitName() + "]";
}

// New File of both distance windows: a free name offered in the model folder, an empty
// answer refused, ".txt" added; the name relative to the folder, or the whole path when
// the user chose one outside it. nullopt when cancelled.
std::optional<std::string> ChooseReportFile(CMeasureUi& ui, const std::string& folder,
                                            bool askOverwrite) {
    const std::string proposed = ProposeDistanceReportName(folder + "/", platform::PathExists);
    const std::string filter = platform::LoadTranslatedString(kIdsTextFilter) + "|";
    std::string path;
    for (;;) {
        std::optional<std::string> chosen = ui.AskPath(proposed, filter, folder, askOverwrite);
        if (!chosen)
            return std::nullopt;
        if (!chosen->empty()) {
            path = *chosen;
            break;
        }
        ui.ShowMessage(
            platform::FillMessage(platform::LoadTranslatedString(kIdsInvalidFileName), *chosen));
    }
    // The test ignores case, so "a.TXT" stays as it is while "a.dat" becomes "a.dat.txt".
    if (LowerExtension(path) != "txt")
        path += ".txt";
    // The slash at the end keeps a folder with a similar name from matching: for "/m/job",
    // "/m/job/a.txt" is cut to "a.txt" but "/m/job2/a.txt" keeps its whole path.
    const std::string prefix = folder + "/";
    if (path.compare(0, prefix.size(), prefix) == 0)
        return path.substr(prefix.size());
    return path;
}

// The report box's name, relative to the model folder unless absolute.
std::string ReportPath(const std::string& folder, const std::string& name) {
    if (!name.empty() && name.front() == '/')
        return name;
    return folder + "/" + name;
}

// Success is silent. A denied file is reported with the name as it stands in the report box, any
// other failure with the text that the append call left in `failure`.
void WriteDistanceReport(CMeasureUi& ui, const std::string& folder, const std::string& name,
                         const std::string& block) {
    const std::tm now = ui.Now();
    std::string failure;
    switch (AppendDistanceReport(ReportPath(folder, name), block, now, &failure)) {
        case DistanceReportResult::Written:
            break;
        case DistanceReportResult::AccessDenied:
            ui.ShowMessage(
                platform::FillMessage(platform::LoadTranslatedString(kIdsCannotOpenFile), name));
            break;
        case DistanceReportResult::Failed:
            ui.ShowMessage(failure);
            break;
    }
}

}  // namespace

// The CMeasureUi that works on the real prompts, message boxes and clock. The windows keep a
// reference to the object they are given, so it must outlive them; this one is a local static,
// made on the first call and shared by all callers.
CMeasureUi& FrameworkMeasureUi() {
    class Framework : public CMeasureUi {
    public:
        // Any coordinate system other than 0 counts as surveying and makes the windows exchange x
        // and y.
        bool Surveying() override { return CurrentCoordinateSystem() != 0; }
        std::optional<std::string> AskPath(const std::string& name, const std::string& filter,
                                           const std::string& folder, bool askOverwrite) override {
            CFileDialogEx dlg(false, {}, name, filter);
            dlg.request().initial_folder = folder;
            dlg.request().overwrite_prompt = askOverwrite;
            if (dlg.DoModal() != platform::kIdOk)
                return std::nullopt;
            return dlg.GetPathName();
        }
        void ShowMessage(const std::string& text) override { platform::ShowMessage(text); }
        std::tm Now() override { return LocalTimeNow(); }
    };
    static Framework framework;
    return framework;
}

// ---------------------------------------------------------------- polyline window

CMeasurePolylineDlg::CMeasurePolylineDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdOpen, [this] { OnOpen(); });
    OnClicked(kIdClose, [this] { OnClosePolyline(); });
    OnClicked(kIdReverse, [this] { OnReverse(); });
    OnClicked(kIdSnap, [this] { OnSnap(); });
}

bool CMeasurePolylineDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CMeasurePolylineDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdX, m_strX);
    DDX_Text(dx, kIdY, m_strY);
    DDX_Text(dx, kIdZ, m_strZ);
}

// Without a target view the buttons do nothing, so the view has to be set before the window is of
// use.
void CMeasurePolylineDlg::Send(unsigned message) {
    if (m_pTargetView)
        m_pTargetView->SendMessage(message);
}

void CMeasurePolylineDlg::OnOpen() {
    Send(kMsgOpen);
}
void CMeasurePolylineDlg::OnClosePolyline() {
    Send(kMsgClose);
}
void CMeasurePolylineDlg::OnReverse() {
    Send(kMsgReverse);
}
void CMeasurePolylineDlg::OnSnap() {
    Send(kMsgSnap);
}

void CMeasurePolylineDlg::OnCancel() {
    // The view hears of the exit before the base class ends the dialog.
    Send(kMsgExit);
    Dialog::OnCancel();
}

// With swapXY the point (10, 20) shows X 20.0000 and Y 10.0000. The texts are stored even when the
// window does not exist yet, so that a later exchange can show them.
void CMeasurePolylineDlg::ShowPosition(const CXYZ0& p, bool swapXY) {
    m_strX = Format("%.4lf", swapXY ? p.y : p.x);
    m_strY = Format("%.4lf", swapXY ? p.x : p.y);
    m_strZ = Format("%.4lf", p.z);
    if (IsCreated())
        UpdateData(false);
}

// A line needs two vertices to be opened or reversed and three to be closed, since two points
// enclose no area.
void CMeasurePolylineDlg::EnableButtonsForCount(int vertices) {
    EnableDlgItem(kIdOpen, vertices >= 2);
    EnableDlgItem(kIdReverse, vertices >= 2);
    EnableDlgItem(kIdClose, vertices >= 3);
}

// Exchanges the texts already shown without going back to a point, so a second call undoes the
// first.
void CMeasurePolylineDlg::SwapXYTexts() {
    std::swap(m_strX, m_strY);
    if (IsCreated())
        UpdateData(false);
}

void CMeasurePolylineDlg::FocusSnap() {
    if (QWidget* w = GetDlgItem(kIdSnap))
        w->setFocus();
}

// ---------------------------------------------------------------- distance by name

CMeasureDistanceDlg::CMeasureDistanceDlg(QWidget* parent, CMeasureUi& ui)
    : Dialog(kIdd, parent), ui_(ui) {
    OnClicked(kIdNewFile, [this] { OnNewFile(); });
    OnClicked(kIdExport, [this] { OnExport(); });
    for (int id : {kIdPoint1, kIdPoint2})
        OnNotify(id, platform::notify::kSelChange, [this] { OnSelChangePoint(); });
}

bool CMeasureDistanceDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    for (int id : {kIdPoint1, kIdPoint2}) {
        if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id))) {
            // Filling is no choice of the user's: the preset indexes stay.
            const QSignalBlocker quiet(combo);
            combo->clear();
            // One entry per point in the order of m_points, unfiltered, because the box's index is
            // used directly as an index into m_points.
            for (const CXYZ& p : m_points)
                combo->addItem(
                    QString::fromStdString(platform::FillMessage("%s ( %s )", {p.name, p.layer})));
        }
    }
    for (int id = kIdFirstUnit; id <= kIdLastUnit; ++id)
        SetDlgItemText(id, UnitLabel());
    ProposeReportName();
    // Export stays off even when both points are preset; a selection change by the user turns it
    // on.
    EnableDlgItem(kIdExport, false);
    // The preset indexes must reach the boxes before UpdateDistance runs, because it first reads
    // the controls back and would otherwise replace the presets with the boxes' own state.
    UpdateData(false);
    UpdateDistance();
    return true;
}

void CMeasureDistanceDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdDX, m_strDX);
    DDX_Text(dx, kIdHorizontal, m_strHorizontal);
    DDX_Text(dx, kIdSlope, m_strSlope);
    DDX_Text(dx, kIdDY, m_strDY);
    DDX_Text(dx, kIdDZ, m_strDZ);
    DDX_CBIndex(dx, kIdPoint1, m_nPoint1);
    DDX_CBIndex(dx, kIdPoint2, m_nPoint2);
    DDX_Text(dx, kIdReport, m_strReport);
}

void CMeasureDistanceDlg::OnSelChangePoint() {
    // This must run before the test below, as it is what reads the newly chosen indexes into the
    // members.
    UpdateDistance();
    if (m_nPoint1 >= 0 && m_nPoint2 >= 0)
        EnableDlgItem(kIdExport, true);
}

void CMeasureDistanceDlg::UpdateDistance() {
    if (IsCreated())
        UpdateData(true);
    const int n = static_cast<int>(m_points.size());
    // An index of -1 means nothing is chosen. With either point missing the result texts stay as
    // they were.
    if (m_nPoint1 < 0 || m_nPoint1 >= n || m_nPoint2 < 0 || m_nPoint2 >= n)
        return;
    const CXYZ& a = m_points[size_t(m_nPoint1)];
    const CXYZ& b = m_points[size_t(m_nPoint2)];
    // The points go in as stored; the surveying flag is passed along so that the exchange of x and
    // y is left to the computation.
    const CDistanceTexts t =
        ComputeDistanceTexts(a.x, a.y, a.z, b.x, b.y, b.z, ui_.Surveying(), "%.6lf");
    m_strDX = t.dx;
    m_strDY = t.dy;
    m_strDZ = t.dz;
    m_strHorizontal = t.horizontal;
    m_strSlope = t.slope;
    if (IsCreated())
        UpdateData(false);
}

void CMeasureDistanceDlg::ProposeReportName() {
    m_strReport = ProposeDistanceReportName(m_strFolder + "/", platform::PathExists);
    if (IsCreated())
        SetDlgItemText(kIdReport, m_strReport);
}

void CMeasureDistanceDlg::OnNewFile() {
    if (std::optional<std::string> name = ChooseReportFile(ui_, m_strFolder, true)) {
        m_strReport = *name;
        // Sets the report box alone. A full UpdateData(false) would also write every other member
        // over its control.
        SetDlgItemText(kIdReport, m_strReport);
    }
}

void CMeasureDistanceDlg::OnExport() {
    if (IsCreated())
        UpdateData(true);
    const int n = static_cast<int>(m_points.size());
    if (m_nPoint1 < 0 || m_nPoint1 >= n || m_nPoint2 < 0 || m_nPoint2 >= n)
        return;
    auto line = [](const char* label, const CXYZ& p) {
        char buf[128];
        std::snprintf(buf, sizeof buf, " (%f, %f, %f)\n", p.x, p.y, p.z);
        // The point's name is joined outside the fixed buffer, so a long name is not cut at its
        // 128 characters.
        return std::string("   ") + label + ":    " + p.name + buf;
    };
    const CDistanceTexts t{m_strDX, m_strDY, m_strDZ, m_strHorizontal, m_strSlope};
    WriteDistanceReport(ui_, m_strFolder, m_strReport,
                        DistanceReportBlock(line("Point1", m_points[size_t(m_nPoint1)]),
                                            line("Point2", m_points[size_t(m_nPoint2)]), t));
}

// An argument whose index is out of range is left untouched, so the caller must give both points a
// meaningful value beforehand.
void CMeasureDistanceDlg::GetChosenPoints(CXYZ& point1, CXYZ& point2) const {
    const int n = static_cast<int>(m_points.size());
    if (m_nPoint1 >= 0 && m_nPoint1 < n)
        point1 = m_points[size_t(m_nPoint1)];
    if (m_nPoint2 >= 0 && m_nPoint2 < n)
        point2 = m_points[size_t(m_nPoint2)];
}

// ---------------------------------------------------------------- distance by mouse

CMeasureDistanceDlg2::CMeasureDistanceDlg2(QWidget* parent, CMeasureUi& ui)
    : Dialog(kIdd, parent), ui_(ui) {
    OnClicked(kIdNewFile, [this] { OnNewFile(); });
    OnClicked(kIdExport, [this] { OnExport(); });
    OnClicked(kIdSnap, [this] { OnSnap(); });
}

bool CMeasureDistanceDlg2::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    SetUnitLabels();
    return true;
}

void CMeasureDistanceDlg2::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdDX, m_strDX);
    DDX_Text(dx, kIdHorizontal, m_strHorizontal);
    DDX_Text(dx, kIdSlope, m_strSlope);
    DDX_Text(dx, kIdDY, m_strDY);
    DDX_Text(dx, kIdDZ, m_strDZ);
    DDX_Text(dx, kIdX1, m_dX1);
    DDX_Text(dx, kIdX2, m_dX2);
    DDX_Text(dx, kIdY1, m_dY1);
    DDX_Text(dx, kIdY2, m_dY2);
    DDX_Text(dx, kIdZ1, m_dZ1);
    DDX_Text(dx, kIdZ2, m_dZ2);
    DDX_Text(dx, kIdReport, m_strReport);
}

void CMeasureDistanceDlg2::Refresh() {
    if (IsCreated())
        UpdateData(false);
}

void CMeasureDistanceDlg2::SetUnitLabels() {
    for (int id : kUnitLabels)
        SetDlgItemText(id, UnitLabel());
}

// Setting the count to zero makes the next pick a first point again, whatever half-finished pair
// was there. Export goes off because no pair is complete.
void CMeasureDistanceDlg2::Reset() {
    m_strDX.clear();
    m_strDY.clear();
    m_strDZ.clear();
    m_strHorizontal.clear();
    m_strSlope.clear();
    m_dX1 = m_dX2 = m_dY1 = m_dY2 = m_dZ1 = m_dZ2 = 0.0;
    m_nCount = 0;
    m_point1.Clear();
    m_point2.Clear();
    ProposeReportName();
    EnableDlgItem(kIdExport, false);
    Refresh();
}

// The parity of m_nCount tells which end is being picked. With count 0 the point becomes the
// first, the second is cleared and the count turns 1; the next pick becomes the second, gives a
// distance and turns the count to 2, which enables Export. A third pick finds an even count and
// starts a new pair.
void CMeasureDistanceDlg2::AddPoint(const CXYZ& point) {
    if (m_nCount % 2 == 0) {
        m_point1 = point;
        m_point2.Clear();
    } else {
        m_point2 = point;
    }
    // Must come before the count is raised, because UpdateDisplay tests the same parity that was
    // used above.
    UpdateDisplay();
    ++m_nCount;
    EnableDlgItem(kIdExport, m_nCount > 0 && m_nCount % 2 == 0);
}

void CMeasureDistanceDlg2::UpdateDisplay() {
    // The m_d members hold the coordinates in display order and rounded to six decimals, while
    // m_point1 and m_point2 stay exact and unswapped.
    const bool swap = ui_.Surveying();
    m_dX1 = RoundTo(swap ? m_point1.y : m_point1.x, 6);
    m_dY1 = RoundTo(swap ? m_point1.x : m_point1.y, 6);
    m_dZ1 = RoundTo(m_point1.z, 6);
    m_dX2 = RoundTo(swap ? m_point2.y : m_point2.x, 6);
    m_dY2 = RoundTo(swap ? m_point2.x : m_point2.y, 6);
    m_dZ2 = RoundTo(m_point2.z, 6);
    // An even count here means that the first point of a pair has just come in, so there is no
    // distance to show yet.
    if (m_nCount % 2 == 0)
        ClearResults();
    else
        UpdateDistance();
    Refresh();
}

void CMeasureDistanceDlg2::ClearResults() {
    // The same format as a computed distance, so an empty result reads "0.000000".
    const std::string zero = Format("%lf", 0.0);
    m_strDX = m_strDY = m_strDZ = m_strHorizontal = m_strSlope = zero;
}

void CMeasureDistanceDlg2::UpdateDistance() {
    // Works from the exact points rather than the rounded display values, so rounding does not add
    // up in the distance.
    const CDistanceTexts t = ComputeDistanceTexts(m_point1.x, m_point1.y, m_point1.z, m_point2.x,
                                                  m_point2.y, m_point2.z, ui_.Surveying(), "%lf");
    m_strDX = t.dx;
    m_strDY = t.dy;
    m_strDZ = t.dz;
    m_strHorizontal = t.horizontal;
    m_strSlope = t.slope;
}

void CMeasureDistanceDlg2::ProposeReportName() {
    m_strReport = ProposeDistanceReportName(m_strFolder + "/", platform::PathExists);
    if (IsCreated())
        SetDlgItemText(kIdReport, m_strReport);
}

void CMeasureDistanceDlg2::OnNewFile() {
    // The last argument is false: unlike the window that measures by name, this one does not
    // request an overwrite question for an existing file.
    if (std::optional<std::string> name = ChooseReportFile(ui_, m_strFolder, false)) {
        m_strReport = *name;
        SetDlgItemText(kIdReport, m_strReport);
    }
}

void CMeasureDistanceDlg2::OnExport() {
    // An odd count means that the second point is still missing, and zero that nothing was picked.
    if (m_nCount <= 0 || m_nCount % 2 != 0)
        return;
    // Reads the report name alone; the coordinates and distances written are the members as the
    // last pick left them, not the text in their boxes.
    if (IsCreated())
        m_strReport = GetDlgItemText(kIdReport);
    auto line = [](const char* label, double x, double y, double z) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "   %s:    (%f, %f, %f)\n", label, x, y, z);
        return std::string(buf);
    };
    const CDistanceTexts t{m_strDX, m_strDY, m_strDZ, m_strHorizontal, m_strSlope};
    // These coordinates are the display values, so in a surveying system x and y are already
    // exchanged in the report.
    WriteDistanceReport(ui_, m_strFolder, m_strReport,
                        DistanceReportBlock(line("Point1", m_dX1, m_dY1, m_dZ1),
                                            line("Point2", m_dX2, m_dY2, m_dZ2), t));
}

void CMeasureDistanceDlg2::OnSnap() {
    if (showSnap_)
        showSnap_();
}

void CMeasureDistanceDlg2::OnOK() {
    // There is nothing to accept in this window, so OK ends the tool just as Cancel does.
    OnCancel();
}

// Ends the picking tool first, then hides the window. The base class is not called, so the dialog
// object and its members stay for the next use.
void CMeasureDistanceDlg2::OnCancel() {
    if (endTool_)
        endTool_();
    ShowWindow(false);
}

// ---------------------------------------------------------------- polyline length

CPolylineLengthDlg::CPolylineLengthDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdExport, [this] { OnExport(); });
}

bool CPolylineLengthDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    for (int id : kUnitLabels)
        SetDlgItemText(id, UnitLabel());
    return true;
}

void CPolylineLengthDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdXMin, m_dXMin);
    DDX_Text(dx, kIdXMax, m_dXMax);
    DDX_Text(dx, kIdYMin, m_dYMin);
    DDX_Text(dx, kIdYMax, m_dYMax);
    DDX_Text(dx, kIdZMin, m_dZMin);
    DDX_Text(dx, kIdZMax, m_dZMax);
    DDX_Text(dx, kIdDX, m_strDX);
    DDX_Text(dx, kIdDY, m_strDY);
    DDX_Text(dx, kIdDZ, m_strDZ);
    DDX_Text(dx, kIdProjected, m_strProjected);
    DDX_Text(dx, kIdTotal, m_strTotal);
}

void CPolylineLengthDlg::OnExport() {
    // A clock set by the caller takes precedence over the local time, which lets the report carry
    // a given time.
    const std::tm now = clock ? clock() : LocalTimeNow();
    ExportReport(m_strFolder, "POLYLINE_LENGTH_REPORT001",
                 PolylineLengthReportText(*this, CurrentUnitName(), now), FrameworkReportUi());
}

// Takes the unit and the time as arguments and reads the rest from the dialog's members, so it
// needs neither controls nor current settings.
std::string PolylineLengthReportText(const CPolylineLengthDlg& d, const std::string& u,
                                     const std::tm& local) {
    // For axis "X", unit "m" and the range 1 to 2.5 this gives "X Range[m]:    1.000000  -
    // 2.500000", indented by three spaces.
    auto range = [&u](const char* axis, double lo, double hi) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "   %s Range[%s]:    %f  -  %f\n", axis, u.c_str(), lo, hi);
        return std::string(buf);
    };
    std::string s = "KESTRA Scene Weaver Polyline Length Report\n\n";
    s += ReportTimeLine(local);
    s += "LENGTH:\n=========\n";
    s += range("X", d.m_dXMin, d.m_dXMax);
    s += range("Y", d.m_dYMin, d.m_dYMax);
    s += range("Z", d.m_dZMin, d.m_dZMax);
    // The distances are inserted as the texts already shown, so their decimals are those chosen by
    // whoever filled the members.
    s += "   DX   :    " + d.m_strDX + " (" + u + ")\n";
    s += "   DY   :    " + d.m_strDY + " (" + u + ")\n";
    s += "   DZ   :    " + d.m_strDZ + " (" + u + ")\n";
    s += "   Horizontal Distance:    " + d.m_strProjected + " (" + u + ")\n";
    s += "   Slope Distance:    " + d.m_strTotal + " (" + u + ")\n\n\n";
    s += "   Polyline Index:    " + std::to_string(d.m_nPolylineIndex) + "\n";
    return s;
}

// ---------------------------------------------------------------- elevation text

namespace {

// Texts that the code below asks for by bare number: 17269 to 17273 serve SetUnitLabels, 17274 to
// 17279 serve UpdateTitles.
constexpr platform::StringEntry kMeasureTexts[] = {
    {CMeasureHeightDlg::kIdsNoPlace, "The place is not specified."},
    {17269, "Measure Fiducial Mark"},
    {17270, "Fiducial Coordinates"},
    {17272, "Measure Tie Point"},
    {17273, "3D Coordinates"},
    {17274, "Remeasure Fiducial Mark"},
    {17275, "Remeasure Tie Point"},
    {17276, "Remeasure"},
    {17277, "Measure Fiducial Mark"},
    {17278, "Measure Tie Point"},
    {17279, "Measure"},
};

std::string MeasureText(unsigned id) {
    return platform::LoadString(id, kMeasureTexts);
}

}  // namespace

CMeasureHeightDlg::CMeasureHeightDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdInput, [this] { OnInput(); });
    OnClicked(kIdSnap, [this] { OnSnap(); });
}

bool CMeasureHeightDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    SetUnitLabel();
    return true;
}

void CMeasureHeightDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdValue, m_dValue);
}

void CMeasureHeightDlg::SetUnitLabel() {
    SetDlgItemText(kIdUnit, UnitLabel());
}

// The box gets the height rounded to six decimals, while m_point keeps the exact one until OnInput
// replaces it. Setting m_bPicked is what lets OnInput go through.
void CMeasureHeightDlg::SetPoint(const CXYZ& p) {
    m_point = p;
    m_dValue = RoundTo(p.z, 6);
    m_bPicked = true;
    if (IsCreated())
        UpdateData(false);
}

void CMeasureHeightDlg::Reset() {
    m_point.Set(0.0, 0.0, 0.0);
    // Withdraws the place as well, so OnInput refuses until SetPoint is called again.
    m_bPicked = false;
    m_dValue = 0.0;
    if (IsCreated())
        UpdateData(false);
}

void CMeasureHeightDlg::FocusSnap() {
    if (QWidget* w = GetDlgItem(kIdSnap))
        w->setFocus();
}

void CMeasureHeightDlg::OnInput() {
    // When the box cannot be read as a number the exchange fails, and neither the point nor the
    // view is touched.
    if (!UpdateData(true))
        return;
    // A typed height alone has no x and y; those come from a pick through SetPoint.
    if (!m_bPicked) {
        platform::ShowMessage(MeasureText(kIdsNoPlace));
        return;
    }
    // The typed height replaces the picked one while x and y stay. It must be stored before the
    // message goes out, because the message carries a constant and not the point.
    m_point.z = m_dValue;
    if (m_pOwnerView)
        m_pOwnerView->PostMessage(kMsgInput, kInputParam);
}

void CMeasureHeightDlg::OnSnap() {
    if (m_pOwnerView)
        m_pOwnerView->SendMessage(kMsgSnap);
}

void CMeasureHeightDlg::OnCancel() {
    // The callback runs only while an owner view is set; the dialog closes in either case.
    if (m_pOwnerView && endTool_)
        endTool_();
    Dialog::OnCancel();
}

// ---------------------------------------------------------------- tie points

CMeasureDlg::CMeasureDlg(QWidget* parent, CMeasureUi& ui) : Dialog(kIdd, parent), ui_(ui) {
    OnClicked(kIdMeasure, [this] { OnMeasure(); });
    OnClicked(kIdCalculate, [this] { OnCalculate(); });
    OnClicked(kIdCorner, [this] { OnCornerDetection(); });
    OnClicked(kIdCenter, [this] { OnCenterDetection(); });
    OnNotify(kIdName, platform::notify::kSelChange, [this] { OnSelChangeName(); });
    OnNotify(kIdName, platform::notify::kEditChange, [this] { OnEditChangeName(); });
}

bool CMeasureDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    // Puts the window in the upper right corner: on a screen 1920 wide, a window of 400 starts at
    // x 1520. Without a screen it stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().width() - width(), 0);
    return true;
}

void CMeasureDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdImageX, m_dImageX);
    DDX_Text(dx, kIdImageY, m_dImageY);
    DDX_CBString(dx, kIdName, m_strName);
    // The length check follows the exchange of the name directly, so that a failure is tied to the
    // name box.
    DDV_MaxChars(dx, m_strName, kMaxName);
    DDX_Text(dx, kIdX, m_strX);
    DDX_Text(dx, kIdY, m_strY);
    DDX_Text(dx, kIdZ, m_strZ);
    DDX_Check(dx, kIdCorner, m_nCorner);
    DDX_Check(dx, kIdCenter, m_nCenter);
}

// Without an owner the message is dropped. A posted message is handled later, so whatever its
// parameters point to must still exist then.
void CMeasureDlg::Post(unsigned message, platform::WParam w, platform::LParam l) {
    if (m_pOwner)
        m_pOwner->PostMessage(message, w, l);
}

void CMeasureDlg::FillCombo() {
    auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdName));
    if (!combo)
        return;
    // Qt makes the first item added to an empty box the current one. With signals on, that would
    // pass for a choice by the user and could post kMsgPointChosen.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const CXYZ& p : m_points)
        combo->addItem(QString::fromStdString(p.name));
}

// Keeps the named points of one layer. m_points is this filtered copy, so its indexes differ from
// the caller's: if the caller's first point has no name, its second may be number 0 here.
void CMeasureDlg::FillPointNames(const std::vector<CXYZ>& points, const std::string& layer) {
    m_nFiducial = 0;
    m_points.clear();
    for (const CXYZ& p : points)
        if (!p.name.empty() && p.layer == layer)
            m_points.push_back(p);
    FillCombo();
}

// Switches to fiducial marks and takes named points from every layer.
void CMeasureDlg::FillPointNamesAll(const std::vector<CXYZ>& points) {
    m_nFiducial = 1;
    m_points.clear();
    for (const CXYZ& p : points)
        if (!p.name.empty())
            m_points.push_back(p);
    FillCombo();
}

// Fiducial coordinates are labelled in millimetres whatever the current unit is, and corner and
// centre detection are offered for tie points alone.
void CMeasureDlg::SetUnitLabels(int fiducial) {
    m_nFiducial = fiducial;
    const std::string unit = fiducial ? std::string("[mm]") : UnitLabel();
    for (int id : kUnitLabels)
        SetDlgItemText(id, unit);
    SetDlgItemText(kIdGroup, MeasureText(fiducial ? 17270 : 17273));
    EnableDlgItem(kIdCorner, fiducial == 0);
    EnableDlgItem(kIdCenter, fiducial == 0);
    setWindowTitle(QString::fromStdString(MeasureText(fiducial ? 17269 : 17272)));
}

// Uses m_nFiducial and replaces the window title that SetUnitLabels set, so it has to run after
// the kind of point is known.
void CMeasureDlg::UpdateTitles() {
    if (m_nNameMode == 1) {
        setWindowTitle(QString::fromStdString(MeasureText(m_nFiducial ? 17277 : 17278)));
        SetDlgItemText(kIdMeasure, MeasureText(17279));
    } else {
        setWindowTitle(QString::fromStdString(MeasureText(m_nFiducial ? 17274 : 17275)));
        SetDlgItemText(kIdMeasure, MeasureText(17276));
    }
}

// Any mode but 0 enables the name box, yet only mode 1 gives the titles for a new point. The mode
// is stored first because UpdateTitles reads it.
void CMeasureDlg::EnableNameBox(int nameMode) {
    m_nNameMode = nameMode;
    EnableDlgItem(kIdName, nameMode != 0);
    UpdateTitles();
}

void CMeasureDlg::FocusInput() {
    // In mode 0 the name box is disabled and cannot take the focus, so the Measure button gets it.
    if (QWidget* w = GetDlgItem(m_nNameMode ? kIdName : kIdMeasure))
        w->setFocus();
}

bool CMeasureDlg::UpdateDataKeepName(bool save) {
    const std::string name = m_strName;
    const bool ok = UpdateData(save);
    // When values go to the controls, the name held before is put back into both the member and
    // the edit field, whatever the exchange did to them. When reading, the name just taken from
    // the box stands.
    if (!save) {
        m_strName = name;
        if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdName)))
            combo->setEditText(QString::fromStdString(name));
    }
    return ok;
}

void CMeasureDlg::ShowName() {
    if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdName)))
        combo->setEditText(QString::fromStdString(m_strName));
}

void CMeasureDlg::ShowPointCoordinates(const std::string& name) {
    // Starting from kNoValue makes an unknown name show no coordinates instead of those of the
    // point before.
    m_strX = m_strY = m_strZ = kNoValue;
    for (size_t i = 0; i < m_points.size(); ++i) {
        const CXYZ& p = m_points[i];
        if (p.name != name)
            continue;
        // A fiducial mark has two coordinates here: Z stays at kNoValue, and x and y are not
        // exchanged for surveying.
        if (m_nFiducial) {
            m_strX = Format("%.4lf", p.x);
            m_strY = Format("%.4lf", p.y);
        } else {
            const bool swap = ui_.Surveying();
            m_strX = Format("%.4lf", swap ? p.y : p.x);
            m_strY = Format("%.4lf", swap ? p.x : p.y);
            m_strZ = Format("%.4lf", p.z);
        }
        // The index counts in the filtered m_points, not in the list the caller passed. The
        // dialog's own address goes along, so the dialog must still exist when the owner handles
        // the message.
        Post(kMsgPointChosen, platform::WParam(i), reinterpret_cast<platform::LParam>(this));
        // With duplicate names the first match wins and one message is posted.
        break;
    }
    // Writes the three boxes directly, as a full exchange would also overwrite the name being
    // typed.
    SetDlgItemText(kIdX, m_strX);
    SetDlgItemText(kIdY, m_strY);
    SetDlgItemText(kIdZ, m_strZ);
}

void CMeasureDlg::OnSelChangeName() {
    auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdName));
    const int index = combo ? combo->currentIndex() : -1;
    if (index >= 0) {
        // Takes the name from the chosen item, since m_strName is not refreshed until the next
        // exchange.
        ShowPointCoordinates(combo->itemText(index).toStdString());
        return;
    }
    m_strX = m_strY = m_strZ = kNoValue;
    SetDlgItemText(kIdX, m_strX);
    SetDlgItemText(kIdY, m_strY);
    SetDlgItemText(kIdZ, m_strZ);
}

// Looks the name up after each edit. It must match in full, so with points "P1" and "P12" typing
// passes from the values of the first to those of the second, and "P" alone shows none.
void CMeasureDlg::OnEditChangeName() {
    auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdName));
    ShowPointCoordinates(combo ? combo->currentText().toStdString() : std::string());
}

// Corner and centre detection exclude each other: checking one clears the other, while both may be
// off. The members follow at the next exchange.
void CMeasureDlg::OnCornerDetection() {
    if (IsDlgButtonChecked(kIdCorner))
        CheckDlgButton(kIdCenter, 0);
}

void CMeasureDlg::OnCenterDetection() {
    if (IsDlgButtonChecked(kIdCenter))
        CheckDlgButton(kIdCorner, 0);
}

void CMeasureDlg::OnMeasure() {
    // Posted only after a successful exchange, so the owner finds the name and options up to date
    // in the members.
    if (UpdateData(true))
        Post(kMsgMeasure, kIdMeasure);
}

void CMeasureDlg::OnCalculate() {
    // Sends the request without reading the controls, so the members keep the values of the last
    // exchange.
    Post(kMsgCalculate);
}

void CMeasureDlg::OnCancel() {
    // Hides the window and queues the notice to the owner before the base class ends the dialog.
    ShowWindow(false);
    Post(kMsgClosed);
    Dialog::OnCancel();
}

// Each showing starts with an empty name and no coordinates, so nothing from the previous point is
// taken for the new one. The image position, the check boxes and the list of points are kept.
void CMeasureDlg::showEvent(QShowEvent* e) {
    Dialog::showEvent(e);
    m_strName.clear();
    m_strX = m_strY = m_strZ = kNoValue;
    ShowName();
    SetDlgItemText(kIdX, m_strX);
    SetDlgItemText(kIdY, m_strY);
    SetDlgItemText(kIdZ, m_strZ);
}
